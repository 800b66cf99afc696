# Cross-compiling the driver libraries for 64-bit Windows with Debian's mingw-w64 (the posix thread model,
# which gives std::thread and std::mutex). Used by `make windows`:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DTN47_HOST_BUILD=<linux build>
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TN47_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TN47_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TN47_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TN47_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TN47_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Test programs of the Windows build run under Wine.
find_program(TN47_WINE NAMES wine wine64)
if(TN47_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TN47_WINE})
endif()
