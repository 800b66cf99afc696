# The C++ runtime inside the platform library.
#
# Every program of ours that loads the driver libraries links libplatform.so; the C++ runtime's shared
# library, loaded beside it, costs each process another mapped library and about 1,700 symbol look-ups
# binding the runtime's references to itself (it is linked without symbolic binding). In optimised gcc builds
# the platform library therefore carries the whole runtime (its static archive, every member), binds the
# runtime's calls to itself when it is linked, and exports the runtime as the shared library would. Whatever
# links the platform takes its runtime from there: it is linked with the runtime's static archive as the
# fallback, which contributes nothing because the platform defines every runtime symbol first. So a process
# holds one runtime: one std::cout, one exception machinery (the unwinder stays libgcc_s.so), in the platform.
# The replaceable global allocation functions stay preemptible, so a program may still replace them for all
# images. Sanitizer builds keep the shared runtime (their interceptors must see the runtime's calls).
option(TN47_RUNTIME_IN_PLATFORM "Link the C++ runtime into libplatform.so instead of loading libstdc++.so" ON)

set(TN47_RUNTIME_IN_PLATFORM_ACTIVE OFF)
if(TN47_RUNTIME_IN_PLATFORM AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT TN47_SANITIZE AND NOT TN47_FUZZ)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.a
                  OUTPUT_VARIABLE TN47_STDCXX_ARCHIVE OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(IS_ABSOLUTE "${TN47_STDCXX_ARCHIVE}" AND EXISTS "${TN47_STDCXX_ARCHIVE}")
    set(TN47_RUNTIME_IN_PLATFORM_ACTIVE ON)
  endif()
endif()

# tn47_runtime_in_platform(TARGET): TARGET (the platform library) carries the runtime for its users.
function(tn47_runtime_in_platform target)
  if(NOT TN47_RUNTIME_IN_PLATFORM_ACTIVE)
    return()
  endif()
  target_link_options(${target}
    PRIVATE -Wl,--whole-archive ${TN47_STDCXX_ARCHIVE} -Wl,--no-whole-archive
            -Wl,--dynamic-list=${PROJECT_SOURCE_DIR}/cmake/replaceable_allocation.list -Wl,--dynamic-list-data
    INTERFACE -static-libstdc++)
  target_link_options(${target} PRIVATE -static-libstdc++)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/replaceable_allocation.list)
endfunction()
