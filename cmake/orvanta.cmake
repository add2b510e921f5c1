# Every folder under internal/ is one OBJECT library with an explicit source
# list. orvanta_library() declares it, orvanta_tests() adds the folder's
# tests to the one test binary, and the executables link every library.

set(ORVANTA_LIBRARIES "" CACHE INTERNAL "")
set(ORVANTA_LIBRARY_SOURCES "" CACHE INTERNAL "")
set(ORVANTA_TEST_SOURCES "" CACHE INTERNAL "")

# orvanta_library(<name> SOURCES <files...> [DEPENDS <libraries or targets...>])
function(orvanta_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} OBJECT ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  if(ORVANTA_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 6)
  endif()
  set(ORVANTA_LIBRARIES ${ORVANTA_LIBRARIES} ${name} CACHE INTERNAL "")
  set(files "")
  foreach(file ${ARG_SOURCES})
    get_filename_component(file ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND files ${file})
  endforeach()
  set(ORVANTA_LIBRARY_SOURCES ${ORVANTA_LIBRARY_SOURCES} ${files} CACHE INTERNAL "")
endfunction()

# orvanta_tests(<files...>): test sources of the calling folder.
function(orvanta_tests)
  set(files "")
  foreach(file ${ARGN})
    list(APPEND files ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  set(ORVANTA_TEST_SOURCES ${ORVANTA_TEST_SOURCES} ${files} CACHE INTERNAL "")
endfunction()

# Test files that stay out of the batches: they define helpers under the
# same names as a neighbour, or take long enough to compile alone.
set(ORVANTA_TEST_UNITY_SKIP
  internal/support/json_record_test.cpp
  internal/cli/services/services_test.cpp
  internal/cli/apps/local_build_test.cpp internal/cli/apps/project_manifest_test.cpp
  internal/cli/agents/agents_deploy_test.cpp internal/cli/agents/agents_test.cpp
  internal/cli/agents/supabase_output_test.cpp internal/cli/agents/worker_signal_test.cpp
  internal/cli/agents/worker_task_test.cpp internal/cli/apps/deploy_signal_test.cpp
  internal/appdeploy/runner_test.cpp)

function(orvanta_test_unity_groups)
  set(folder "")
  set(count 0)
  set(group 0)
  foreach(file ${ORVANTA_TEST_SOURCES})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${file})
    if(relative IN_LIST ORVANTA_TEST_UNITY_SKIP)
      continue()
    endif()
    get_filename_component(dir ${relative} DIRECTORY)
    if(NOT dir STREQUAL folder OR count EQUAL 4)
      set(folder ${dir})
      set(count 0)
      math(EXPR group "${group} + 1")
    endif()
    math(EXPR count "${count} + 1")
    set_source_files_properties(${file} PROPERTIES UNITY_GROUP tests${group})
  endforeach()
endfunction()

function(orvanta_test_binary)
  find_package(GTest REQUIRED)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  add_executable(orvanta_tests ${ORVANTA_TEST_SOURCES})
  target_link_libraries(orvanta_tests PRIVATE ${ORVANTA_LIBRARIES} orvanta_testsupport
                        GTest::gtest GTest::gmock GTest::gtest_main PkgConfig::HTTPLIB)
  target_compile_definitions(orvanta_tests PRIVATE ORVANTA_BINARY="$<TARGET_FILE:orvanta>"
                             ORVANTA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # The tests run the built binary, so it is linked first; only the link
  # waits for it (a target dependency would hold back every test compile
  # until all the libraries are built).
  set_property(TARGET orvanta_tests APPEND PROPERTY LINK_DEPENDS $<TARGET_FILE:orvanta>)
  if(ORVANTA_TEST_UNITY)
    # The heavy headers are compiled once, and the test files are batched in
    # fours (each batch from one folder) but for those listed in
    # ORVANTA_TEST_UNITY_SKIP.
    target_precompile_headers(orvanta_tests PRIVATE <gtest/gtest.h> <gmock/gmock.h>
                              <nlohmann/json.hpp> <string> <vector> <map> <optional>
                              <functional> <filesystem>)
    set_target_properties(orvanta_tests PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    orvanta_test_unity_groups()
  endif()
  orvanta_test_entries()
endfunction()

# Suites that change what the whole process shares (signal handlers and
# dispositions, raised signals) or signal the real binary run in a process of
# their own; every other test runs in one of ORVANTA_TEST_SHARDS gtest shards,
# so ctest starts the large test program a handful of times instead of once
# per test. An entry whose suite runs no test (a renamed suite) fails.
set(ORVANTA_OWN_PROCESS_SUITES Interrupts InterruptsDeathTest ProcessRun WorkerSignalTest
    DeploySignalTest)
set(ORVANTA_TEST_SHARDS 16 CACHE STRING "Number of ctest entries the test binary is split into")

function(orvanta_test_entries)
  set(own "")
  foreach(suite ${ORVANTA_OWN_PROCESS_SUITES})
    add_test(NAME ${suite} COMMAND orvanta_tests --gtest_brief=1 --gtest_filter=${suite}.*)
    set_tests_properties(${suite} PROPERTIES TIMEOUT 600 LABELS unit
      FAIL_REGULAR_EXPRESSION "\\[==========\\] 0 tests from")
    list(APPEND own ${suite}.*)
  endforeach()
  list(JOIN own ":" excluded)
  math(EXPR last "${ORVANTA_TEST_SHARDS} - 1")
  foreach(index RANGE ${last})
    set(name orvanta_tests.shard${index})
    add_test(NAME ${name} COMMAND orvanta_tests --gtest_brief=1 --gtest_filter=-${excluded})
    # A shard that finds no test to run still passes; the gtest program
    # fails when one of its tests fails and names each failed test last.
    set_tests_properties(${name} PROPERTIES TIMEOUT 600 LABELS unit ENVIRONMENT
      "GTEST_TOTAL_SHARDS=${ORVANTA_TEST_SHARDS};GTEST_SHARD_INDEX=${index}")
  endforeach()
  if(ORVANTA_RELEASE_BINARY)
    add_test(NAME release.VersionAndHelp COMMAND ${CMAKE_COMMAND}
      -DBINARY=${ORVANTA_RELEASE_BINARY} -DVERSION=${PROJECT_VERSION}
      -DGOLDEN=${PROJECT_SOURCE_DIR}/internal/cli/testdata/help.json
      -DHOME_DIR=${CMAKE_BINARY_DIR}/release-check-home -P ${PROJECT_SOURCE_DIR}/cmake/release_check.cmake)
    set_tests_properties(release.VersionAndHelp PROPERTIES TIMEOUT 120 LABELS release)
  endif()
  add_test(NAME layers.IncludesRunDownTheLayers COMMAND ${CMAKE_COMMAND}
    -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake)
  set_tests_properties(layers.IncludesRunDownTheLayers PROPERTIES TIMEOUT 120 LABELS unit)
  # The layer test itself, on a clean and a bad tree of cmake/testdata/layers.
  add_test(NAME layers.EverySpellingIsRead COMMAND ${CMAKE_COMMAND}
    -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/check_layers_test.cmake)
  set_tests_properties(layers.EverySpellingIsRead PROPERTIES TIMEOUT 120 LABELS unit)
  # Every C++ source as .clang-format lays it out (one clang-format run).
  find_program(ORVANTA_CLANG_FORMAT NAMES clang-format)
  add_test(NAME format.ClangFormat COMMAND ${CMAKE_COMMAND}
    -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DCLANG_FORMAT=${ORVANTA_CLANG_FORMAT}
    -P ${PROJECT_SOURCE_DIR}/cmake/check_format.cmake)
  set_tests_properties(format.ClangFormat PROPERTIES TIMEOUT 120 LABELS unit)
  orvanta_clang_entry()
endfunction()

# clang++ checks every source for warnings (cmake/clang_check.cmake), so the
# tree builds warning-free with both compilers. Four jobs, started early
# beside the real build test.
function(orvanta_clang_entry)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  find_program(ORVANTA_CLANGXX NAMES clang++)
  find_program(ORVANTA_NINJA NAMES ninja ninja-build)
  add_test(NAME warnings.CleanUnderClang COMMAND ${CMAKE_COMMAND}
    -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUT=${CMAKE_BINARY_DIR}/clang-check
    -DCLANG=${ORVANTA_CLANGXX} -DNINJA=${ORVANTA_NINJA} -DJOBS=4
    -P ${PROJECT_SOURCE_DIR}/cmake/clang_check.cmake)
  set_tests_properties(warnings.CleanUnderClang PROPERTIES
    LABELS unit TIMEOUT 900 PROCESSORS 4 COST 5000)
endfunction()

# One real build of internal/appdeploy/testdata/opennext-app with the real
# npm and OpenNext builder: label realbuild, its own binary, skipped without
# the npm registry.
function(orvanta_realbuild_binary)
  set(dir ${PROJECT_SOURCE_DIR}/internal/appdeploy)
  add_executable(orvanta_realbuild_test ${dir}/realbuild_test.cpp)
  target_link_libraries(orvanta_realbuild_test PRIVATE ${ORVANTA_LIBRARIES} orvanta_testsupport
                        GTest::gtest GTest::gtest_main)
  target_compile_definitions(orvanta_realbuild_test PRIVATE
    ORVANTA_REALBUILD_FIXTURE="${dir}/testdata/opennext-app"
    ORVANTA_REALBUILD_CACHE_DEFAULT="${CMAKE_BINARY_DIR}/realbuild-cache")
  add_test(NAME realbuild.OpenNextFixture COMMAND orvanta_realbuild_test)
  # The longest entry: a high cost has ctest start it first, beside the shards.
  set_tests_properties(realbuild.OpenNextFixture PROPERTIES
    LABELS realbuild TIMEOUT 2400 COST 10000 SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endfunction()

