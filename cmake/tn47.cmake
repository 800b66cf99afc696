# Helpers shared by the component CMakeLists.

# tn47_deliverable(NAME SOURCES...): a driver library built as an ELF shared object named NAME.DLL
# in the driver folder, hidden visibility, only its DRIVER_EXPORT functions visible.
function(tn47_deliverable name)
  add_library(${name} SHARED ${ARGN})
  set_target_properties(${name} PROPERTIES
    PREFIX "" OUTPUT_NAME ${name} SUFFIX ".DLL"
    LIBRARY_OUTPUT_DIRECTORY ${TN47_DRIVER_DIR})
  target_link_libraries(${name} PRIVATE platform)
  # Every import must be found in the libraries the deliverable links: LoadLibrary binds functions on their
  # first call (platform/src/modules.cpp), so a missing one must fail the link, not a call at run time.
  # (clang leaves the sanitizer runtimes out of shared libraries, so its sanitizer builds cannot check this.)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  add_dependencies(tn47_driver_files ${name})
endfunction()

# tn47_test(FILE LIBS...): one test program per file; the label comes from the file name:
# *_e2e_test.cpp -> e2e, *_peer_test.cpp -> peer, otherwise unit. Each test may take 300 s, those of a
# *_stress_e2e_test.cpp (hundreds of tool runs killed or raced) 900 s.
function(tn47_test file)
  get_filename_component(stem ${file} NAME_WE)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" prefix "${rel}")
  if(prefix)
    set(tname "${prefix}_${stem}")
  else()
    set(tname "${stem}")
  endif()
  set(label unit)
  set(timeout 300)
  if(stem MATCHES "_stress_e2e_test$")
    set(timeout 900)
  endif()
  if(stem MATCHES "_e2e_test$")
    set(label e2e)
  elseif(stem MATCHES "_peer_test$")
    set(label peer)
  endif()
  add_executable(${tname} ${file})
  target_link_libraries(${tname} PRIVATE ${ARGN} tn47_testsupport GTest::gtest GTest::gtest_main pthread)
  add_dependencies(${tname} tn47_driver_files)
  gtest_discover_tests(${tname}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${label} TIMEOUT ${timeout}
               ENVIRONMENT "TN47_DRIVER_DIR=${TN47_DRIVER_DIR};TN47_SOURCE_DIR=${PROJECT_SOURCE_DIR};ASAN_OPTIONS=detect_leaks=1"
  )
endfunction()

# tn47_tests_in_dir(LIBS...): every *_test.cpp of the current folder becomes a test program.
function(tn47_tests_in_dir)
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(f IN LISTS files)
    tn47_test(${f} ${ARGN})
  endforeach()
endfunction()

# tn47_copy_beside(TEST DELIVERABLE): copies a built deliverable into the test's build folder before the
# test runs, for code that loads it from the folder of its own module (the test program).
function(tn47_copy_beside test deliverable)
  if(NOT TARGET ${test})
    return()
  endif()
  set(copy ${CMAKE_CURRENT_BINARY_DIR}/${deliverable}.DLL)
  if(NOT TARGET ${test}_${deliverable}_copy)
    add_custom_command(OUTPUT ${copy}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${deliverable}> ${copy}
      DEPENDS ${deliverable}
      COMMENT "Copying ${deliverable}.DLL beside ${test}")
    add_custom_target(${test}_${deliverable}_copy DEPENDS ${copy})
  endif()
  add_dependencies(${test} ${test}_${deliverable}_copy)
endfunction()
