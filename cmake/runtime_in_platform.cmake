# The C++ runtime inside the platform library.
#
# Every program of ours that loads the driver libraries links libplatform.so; the C++ runtime's shared
# library, loaded beside it, costs each process another mapped library and about 1,700 symbol look-ups
# binding the runtime's references to itself (it is linked without symbolic binding). In optimised gcc builds
# the platform library therefore carries the whole runtime (its static archive, every member), binds the
# runtime's calls, type descriptions and virtual tables to itself when it is linked (see the list below for
# what stays looked up), and exports the part of the runtime our images use (see below). Whatever
# links the platform takes its runtime from there: it is linked with the runtime's static archive as the
# fallback, which contributes nothing because the platform defines every runtime symbol it needs first. So a
# process holds one runtime: one std::cout, one exception machinery, in the platform.
# The unwinder is linked in too (-static-libgcc: libgcc_eh's members, hidden), into the platform and into every
# image linked with it, instead of loading libgcc_s.so, one more library each process would map, relocate and
# bind. libgcc_eh's symbols are hidden, so each such image holds a private copy of the unwinder: the platform's
# runtime raises exceptions with its own (throw, rethrow, std::rethrow_exception), and an image's cleanups
# resume the unwinding with the image's copy. The copies are the same code and find every loaded image's frame
# tables through the loader (dl_iterate_phdr, no registration), so an exception crosses images as before
# (CxxRuntimeTest). glibc still loads libgcc_s.so by itself where it needs it (thread cancellation).
# The replaceable global allocation functions stay preemptible, so a program may still replace them for all
# images. Sanitizer builds keep the shared runtime (their interceptors must see the runtime's calls).
# The platform exports only the part of the runtime our images call (cmake/runtime_exports.list) and keeps the
# rest to itself: the whole runtime would be ~6,700 exported symbols beside the platform's own ~900, and a
# process reads the symbol table at every look-up (a 650 KB table spread over ten 64 KB windows, each a page
# fault of its own here) and looks up each exported data object the platform uses itself. An image that needs
# a runtime function missing from the list still links (the runtime's archive is its fallback) but holds a
# private copy of it; CxxRuntimeTest names such images. To write the list again, build a release with
# -DTN47_RUNTIME_EXPORT_ALL=ON (the whole runtime exported, so every image imports what it uses) and run
# tools/runtime_exports/record_runtime_exports.py on it.
option(TN47_RUNTIME_IN_PLATFORM "Link the C++ runtime into libplatform.so instead of loading libstdc++.so" ON)
option(TN47_RUNTIME_EXPORT_ALL
       "Export the whole C++ runtime from libplatform.so (a build to record cmake/runtime_exports.list from)" OFF)

set(TN47_RUNTIME_IN_PLATFORM_ACTIVE OFF)
if(TN47_RUNTIME_IN_PLATFORM AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT TN47_SANITIZE AND NOT TN47_FUZZ)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.a
                  OUTPUT_VARIABLE TN47_STDCXX_ARCHIVE OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(IS_ABSOLUTE "${TN47_STDCXX_ARCHIVE}" AND EXISTS "${TN47_STDCXX_ARCHIVE}")
    set(TN47_RUNTIME_IN_PLATFORM_ACTIVE ON)
  endif()
endif()

# tn47_runtime_preemptible_list(FILE): writes the dynamic list of the symbols the platform's references must
# look up at load time instead of binding to its own definitions: the replaceable allocation functions, and
# every data object of the runtime but its type descriptions and virtual tables (_ZTI, _ZTS, _ZTV, _ZTT).
# A program may hold its own copy of any runtime data object (a copy relocation: std::cout, a facet's id, a
# guard variable), and the platform must then use that copy. Type descriptions and virtual tables are never
# written after loading and are compared by name (std::type_info's equality), so a program's copy of one
# and the platform's own are interchangeable; binding them in the platform saves a look-up each. The
# platform's own interface is functions: a data object it exported would have to be listed here too.
# tn47_runtime_archive_symbols(OUT KINDS): the names of the global symbols the runtime's archive defines whose
# nm kind letter is one of KINDS (a regular expression class, such as "BDR" or "A-Za-z"), without repeats.
function(tn47_runtime_archive_symbols out kinds)
  execute_process(COMMAND nm --defined-only -g ${TN47_STDCXX_ARCHIVE}
                  OUTPUT_VARIABLE symbols ERROR_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "nm could not list ${TN47_STDCXX_ARCHIVE}")
  endif()
  string(REGEX MATCHALL "[0-9a-f]+ [${kinds}] [^\n]+" entries "${symbols}")
  set(names "")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^[0-9a-f]+ . " "" name "${entry}")
    list(APPEND names "${name}")
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

function(tn47_runtime_preemptible_list file)
  tn47_runtime_archive_symbols(data "BDRVGSu")
  set(names "")
  foreach(name IN LISTS data)
    if(NOT name MATCHES "^_ZT[ISVT]")
      list(APPEND names "${name}")
    endif()
  endforeach()
  list(SORT names)
  file(READ ${PROJECT_SOURCE_DIR}/cmake/replaceable_allocation.list allocation)
  string(REGEX REPLACE "};[ \n]*$" "" body "${allocation}")
  string(APPEND body "  /* The runtime's data objects but its type descriptions and virtual tables. */\n")
  foreach(name IN LISTS names)
    string(APPEND body "  ${name};\n")
  endforeach()
  string(APPEND body "};\n")
  file(CONFIGURE OUTPUT ${file} CONTENT "${body}" @ONLY)
endfunction()

# tn47_runtime_export_script(FILE): writes the version script that exports the runtime symbols of
# cmake/runtime_exports.list and the replaceable allocation functions, and keeps every other symbol the
# runtime's archive defines local to the platform. The platform's own symbols are not named, so they stay as
# they are.
function(tn47_runtime_export_script file)
  tn47_runtime_archive_symbols(runtime "A-Za-z")
  file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/runtime_exports.list exported REGEX "^[A-Za-z_][A-Za-z0-9_.$]*$")
  set(body "{\n  global:\n    /* The replaceable allocation functions: a program may replace them for every image. */\n")
  string(APPEND body "    _Znw*;\n    _Zna*;\n    _Zdl*;\n    _Zda*;\n    /* What our images call. */\n")
  foreach(name IN LISTS exported)
    string(APPEND body "    \"${name}\";\n")
  endforeach()
  if(exported)
    list(REMOVE_ITEM runtime ${exported})
  endif()
  string(APPEND body "  local:\n")
  foreach(name IN LISTS runtime)
    if(NOT name MATCHES "^_Z(nw|na|dl|da)")
      string(APPEND body "    \"${name}\";\n")
    endif()
  endforeach()
  string(APPEND body "};\n")
  file(CONFIGURE OUTPUT ${file} CONTENT "${body}" @ONLY)
endfunction()

# tn47_runtime_in_platform(TARGET): TARGET (the platform library) carries the runtime for its users.
function(tn47_runtime_in_platform target)
  if(NOT TN47_RUNTIME_IN_PLATFORM_ACTIVE)
    return()
  endif()
  set(list ${CMAKE_BINARY_DIR}/runtime_preemptible.list)
  tn47_runtime_preemptible_list(${list})
  target_link_options(${target}
    PRIVATE -Wl,--whole-archive ${TN47_STDCXX_ARCHIVE} -Wl,--no-whole-archive -Wl,--dynamic-list=${list}
    INTERFACE -static-libstdc++ -static-libgcc)
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${list})
  if(NOT TN47_RUNTIME_EXPORT_ALL)
    set(exports ${CMAKE_BINARY_DIR}/runtime_exports.ver)
    tn47_runtime_export_script(${exports})
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 ${PROJECT_SOURCE_DIR}/cmake/runtime_exports.list)
    target_link_options(${target} PRIVATE -Wl,--version-script=${exports})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${exports})
  endif()
endfunction()
