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

# tn47_test(FILE LIBS...): one test program per file, run whole as one CTest test named after the program
# (tests/driver/paper/x_test.cpp -> driver_paper_x_test); its cases share the process, so each case leaves the
# process as it found it (fixtures set up and tear down what they change). The label comes from the file name:
# *_e2e_test.cpp -> e2e, *_peer_test.cpp -> peer, otherwise unit. A program may take 600 s, a
# *_stress_e2e_test.cpp (hundreds of tool runs killed or raced) 1200 s. A program named in TN47_TEST_SHARDS
# runs as that many CTest tests (name_1of3, ...), each a share of its cases (GoogleTest's sharding), so that a
# long program spreads over the cores. A failing case is named in the program's output, which ctest
# --output-on-failure shows (the failures listed at its end; a program that hangs shows the case it hangs in).
# One case: the program with --gtest_filter=Suite.Case.
set(TN47_TEST_SHARDS "" CACHE STRING "Test programs run as several CTest tests: name=count;...")
# The programs whose cases take minutes each (hundreds of tool runs killed at random points).
set(TN47_DEFAULT_TEST_SHARDS driver_easyset_settings_store_stress_e2e_test=4)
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
  set(timeout 600)
  if(stem MATCHES "_stress_e2e_test$")
    set(timeout 1200)
  endif()
  if(stem MATCHES "_e2e_test$")
    set(label e2e)
  elseif(stem MATCHES "_peer_test$")
    set(label peer)
  endif()
  add_executable(${tname} ${file})
  target_link_libraries(${tname} PRIVATE ${ARGN} tn47_testsupport GTest::gtest GTest::gtest_main pthread)
  add_dependencies(${tname} tn47_driver_files)
  set(env "TN47_DRIVER_DIR=${TN47_DRIVER_DIR};TN47_SOURCE_DIR=${PROJECT_SOURCE_DIR};ASAN_OPTIONS=detect_leaks=1")
  # The suites of the program (as the source holds them when CMake runs) are labels too, so that
  # `ctest -L "Suite|Other"` runs the programs holding them.
  file(STRINGS ${file} heads REGEX "^(TYPED_)?TEST(_F|_P)?\\( *[A-Za-z0-9_]+")
  set(labels ${label})
  foreach(head IN LISTS heads)
    if(head MATCHES "^(TYPED_)?TEST(_F|_P)?\\( *([A-Za-z0-9_]+)")
      list(APPEND labels ${CMAKE_MATCH_3})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES labels)
  set(shards 1)
  foreach(entry IN LISTS TN47_TEST_SHARDS TN47_DEFAULT_TEST_SHARDS)
    if(entry MATCHES "^${tname}=([0-9]+)$")
      set(shards ${CMAKE_MATCH_1})
      break()
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY TN47_TEST_LABELS_${tname} "${labels}")
  set_property(GLOBAL PROPERTY TN47_TEST_TIMEOUT_${tname} ${timeout})
  set_property(GLOBAL PROPERTY TN47_TEST_ENV_${tname} "${env}")
  if(shards LESS_EQUAL 1)
    add_test(NAME ${tname} COMMAND ${tname})
    set_tests_properties(${tname} PROPERTIES LABELS "${labels}" TIMEOUT ${timeout} ENVIRONMENT "${env}")
    set_property(GLOBAL PROPERTY TN47_TEST_RUNS_${tname} ${tname})
    return()
  endif()
  set(runs)
  math(EXPR last "${shards} - 1")
  foreach(i RANGE ${last})
    math(EXPR n "${i} + 1")
    add_test(NAME ${tname}_${n}of${shards} COMMAND ${tname})
    set_tests_properties(${tname}_${n}of${shards} PROPERTIES LABELS "${labels}" TIMEOUT ${timeout}
                         ENVIRONMENT "${env};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i}")
    list(APPEND runs ${tname}_${n}of${shards})
  endforeach()
  set_property(GLOBAL PROPERTY TN47_TEST_RUNS_${tname} "${runs}")
endfunction()

# tn47_test_alone(PROGRAM CASE...): cases (Suite.Case) that need a fresh process, because what they check is
# remembered by the process once it happened (a library found missing, a first load), run as CTest tests of their
# own (PROGRAM.Suite.Case); the program's own run leaves them out.
function(tn47_test_alone program)
  if(NOT TARGET ${program})
    return()
  endif()
  get_property(labels GLOBAL PROPERTY TN47_TEST_LABELS_${program})
  get_property(timeout GLOBAL PROPERTY TN47_TEST_TIMEOUT_${program})
  get_property(env GLOBAL PROPERTY TN47_TEST_ENV_${program})
  get_property(runs GLOBAL PROPERTY TN47_TEST_RUNS_${program})
  foreach(case IN LISTS ARGN)
    add_test(NAME ${program}.${case} COMMAND ${program} --gtest_filter=${case})
    set_tests_properties(${program}.${case} PROPERTIES LABELS "${labels}" TIMEOUT ${timeout} ENVIRONMENT "${env}")
  endforeach()
  string(REPLACE ";" ":" cases "${ARGN}")
  foreach(run IN LISTS runs)
    set_property(TEST ${run} APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-${cases}")
  endforeach()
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
