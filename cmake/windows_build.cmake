# The Windows build: the six driver libraries as 64-bit PE DLLs, cross-compiled with mingw-w64 from the
# same driver/ sources against the platform's own headers (platform/sdk/platform/win32.h), with their
# resources linked in as real Windows resources, plus the description files, in <build>/driver/.
#
# The build-time tools (the resource compiler, the image drawer, the description-file compiler) run on the
# build machine: they come from a Linux build of this tree, TN47_HOST_BUILD (`make windows` builds them).
if(NOT TN47_HOST_BUILD)
  message(FATAL_ERROR "The Windows build needs -DTN47_HOST_BUILD=<a Linux build folder with tn47rc, tn47images and vdfc>")
endif()
foreach(tool tn47rc tn47images vdfc)
  file(GLOB_RECURSE found ${TN47_HOST_BUILD}/tools/${tool})
  if(NOT found)
    message(FATAL_ERROR "${tool} not found under ${TN47_HOST_BUILD}/tools (cmake --build ${TN47_HOST_BUILD} --target ${tool})")
  endif()
  list(GET found 0 path)
  add_executable(${tool} IMPORTED GLOBAL)
  set_target_properties(${tool} PROPERTIES IMPORTED_LOCATION ${path})
endforeach()

set(TN47_DRIVER_DIR ${CMAKE_BINARY_DIR}/driver)
file(MAKE_DIRECTORY ${TN47_DRIVER_DIR})
add_custom_target(tn47_driver_files ALL)

# Warnings as in the Linux build; no sanitizers (mingw-w64 has none).
add_compile_options(-Wall -Wextra)
# The C and C++ runtimes linked into each library, so that a library needs nothing but the system's DLLs.
set(TN47_WINDOWS_STATIC_RUNTIME -static -static-libgcc -static-libstdc++)

# The platform API: the SDK's headers and import libraries, with the project's declarations both builds share
# (platform/shared: the plug-in interfaces, the formatter...).
add_library(platform INTERFACE)
target_include_directories(platform INTERFACE ${PROJECT_SOURCE_DIR}/platform/sdk ${PROJECT_SOURCE_DIR}/platform/shared)
target_compile_definitions(platform INTERFACE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00
                           WINVER=0x0A00 NTDDI_VERSION=0x0A000000)
# The SDK's headers are most of what a driver source compiles (about 5 s of each file): every library that uses
# the platform API compiles them once, into a precompiled header.
target_precompile_headers(platform INTERFACE <platform/win32.h>)
target_link_libraries(platform INTERFACE tn47_platform_support winspool user32 gdi32 comctl32 comdlg32 advapi32 shell32 shlwapi ole32
                      oleaut32 uuid version bcrypt ws2_32 iphlpapi ktmw32 wininet netapi32 setupapi)

# The Windows forms of the platform layer's own helpers the driver calls (platform/shared/platform/
# string_helpers.h, crypto.h, file_info_by_name.h, platform/sdk/platform/process_shares.h), compiled into each
# library that uses them: the multibyte cut helpers (the source both builds share, over the system's lead
# bytes), GetFileInformationByName (not in this SDK) over the system's API, the typed formatter (the Linux
# source, WCHAR being wchar_t), the crypto primitives over bcrypt, and the process-wide table of shared objects
# (the Linux source as it is: a table per library).
add_library(tn47_platform_support STATIC
  ${PROJECT_SOURCE_DIR}/platform/shared/src/multibyte_cut.cpp
  ${PROJECT_SOURCE_DIR}/platform/sdk/src/win_support.cpp
  ${PROJECT_SOURCE_DIR}/platform/sdk/src/crypto_bcrypt.cpp
  ${PROJECT_SOURCE_DIR}/platform/sdk/src/plugin_guids.cpp
  ${PROJECT_SOURCE_DIR}/platform/src/format.cpp
  ${PROJECT_SOURCE_DIR}/platform/src/process_shares.cpp)
target_include_directories(tn47_platform_support PUBLIC ${PROJECT_SOURCE_DIR}/platform/sdk ${PROJECT_SOURCE_DIR}/platform/shared)
target_compile_definitions(tn47_platform_support PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                           _WIN32_WINNT=0x0A00 WINVER=0x0A00 NTDDI_VERSION=0x0A000000)
target_link_libraries(tn47_platform_support PUBLIC bcrypt)

# tn47_deliverable(NAME SOURCES...): NAME.DLL in the driver folder; only the DRIVER_EXPORT functions are
# exported (dllexport), by their plain names.
function(tn47_deliverable name)
  add_library(${name} SHARED ${ARGN})
  set_target_properties(${name} PROPERTIES
    PREFIX "" OUTPUT_NAME ${name} SUFFIX ".DLL"
    RUNTIME_OUTPUT_DIRECTORY ${TN47_DRIVER_DIR}
    ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  target_link_libraries(${name} PRIVATE platform)
  target_link_options(${name} PRIVATE ${TN47_WINDOWS_STATIC_RUNTIME} -s -Wl,--subsystem,windows)
  add_dependencies(tn47_driver_files ${name})
endfunction()

# tn47_image_table: as in the Linux build (tools/rc/CMakeLists.txt), with the build machine's tn47images.
function(tn47_image_table)
  cmake_parse_arguments(T "SOLID" "TABLE;OUTPUT_DIR;LANGUAGE;RESULT" "" ${ARGN})
  set(solid)
  if(T_SOLID)
    set(solid --solid)
  endif()
  get_filename_component(table ${T_TABLE} ABSOLUTE)
  set(rc ${T_OUTPUT_DIR}/images.rc)
  add_custom_command(
    OUTPUT ${rc}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:tn47images> ${table} -o ${T_OUTPUT_DIR} --language ${T_LANGUAGE} ${solid}
    DEPENDS ${table}
    COMMENT "Drawing the pictures of ${T_TABLE}"
    VERBATIM)
  set(${T_RESULT} ${rc} PARENT_SCOPE)
endfunction()

# tn47_resources(TARGET <target> SOURCE <file>... [NAME <stem>]): the same sources as in the Linux build,
# compiled by tn47rc into a resource file (.res) and by windres into a COFF object whose .rsrc section the
# linker puts into the module, where FindResourceW, LoadStringW and DialogBoxIndirectParamW find them.
function(tn47_resources)
  cmake_parse_arguments(R "" "TARGET;NAME" "SOURCE" ${ARGN})
  set(srcs)
  foreach(s IN LISTS R_SOURCE)
    get_filename_component(abs ${s} ABSOLUTE)
    list(APPEND srcs ${abs})
  endforeach()
  if(NOT R_NAME)
    list(GET R_SOURCE 0 first)
    get_filename_component(R_NAME ${first} NAME_WE)
  endif()
  set(res ${CMAKE_CURRENT_BINARY_DIR}/${R_TARGET}_${R_NAME}.res)
  set(obj ${CMAKE_CURRENT_BINARY_DIR}/${R_TARGET}_${R_NAME}_res.obj)
  add_custom_command(
    OUTPUT ${res}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:tn47rc> ${srcs} --res -o ${res} -d ${res}.d
    DEPENDS ${srcs}
    DEPFILE ${res}.d
    COMMENT "Compiling resources ${R_NAME} of ${R_TARGET}"
    VERBATIM)
  add_custom_command(
    OUTPUT ${obj}
    COMMAND ${CMAKE_RC_COMPILER} -J res -O coff -i ${res} -o ${obj}
    DEPENDS ${res}
    COMMENT "Converting resources ${R_NAME} of ${R_TARGET} to an object"
    VERBATIM)
  set_source_files_properties(${obj} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  target_sources(${R_TARGET} PRIVATE ${obj})
  # A library made of resources alone has no source to tell CMake how it links.
  set_target_properties(${R_TARGET} PROPERTIES LINKER_LANGUAGE CXX)
  set_property(TARGET ${R_TARGET} APPEND PROPERTY TN47_RES_FILES ${res})
endfunction()

enable_testing()

# The driver libraries, in dependency order, the description files and the checks.
set(TN47_COMPONENTS
  driver/common
  driver/rdlg/w32
  driver/rindimg
  driver/ddproc/uni
  driver/dproc/uni
  driver/cpsui/normal
  driver/cps/umode
  model/tn47-2
  tests/windows
)
foreach(dir IN LISTS TN47_COMPONENTS)
  add_subdirectory(${dir})
endforeach()
