# Every folder under internal/ is one OBJECT library with an explicit source
# list. orvanta_library() declares it, orvanta_tests() adds the folder's
# tests to the one test binary, and the executables link every library.

set(ORVANTA_LIBRARIES "" CACHE INTERNAL "")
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
endfunction()

# orvanta_tests(<files...>): test sources of the calling folder.
function(orvanta_tests)
  set(files "")
  foreach(file ${ARGN})
    list(APPEND files ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  set(ORVANTA_TEST_SOURCES ${ORVANTA_TEST_SOURCES} ${files} CACHE INTERNAL "")
endfunction()

function(orvanta_test_binary)
  find_package(GTest REQUIRED)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  add_executable(orvanta_tests ${ORVANTA_TEST_SOURCES})
  target_link_libraries(orvanta_tests PRIVATE ${ORVANTA_LIBRARIES} orvanta_testsupport
                        GTest::gtest GTest::gmock GTest::gtest_main PkgConfig::HTTPLIB)
  target_compile_definitions(orvanta_tests PRIVATE ORVANTA_BINARY="$<TARGET_FILE:orvanta>"
                             ORVANTA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_dependencies(orvanta_tests orvanta)
  if(ORVANTA_UNITY)
    # Test files keep small helpers of the same names in anonymous namespaces,
    # so they are not batched; the heavy headers are compiled once instead.
    target_precompile_headers(orvanta_tests PRIVATE <gtest/gtest.h> <gmock/gmock.h>
                              <nlohmann/json.hpp> <string> <vector> <map> <optional>
                              <functional> <filesystem>)
  endif()
  include(GoogleTest)
  gtest_discover_tests(orvanta_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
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
  set_tests_properties(realbuild.OpenNextFixture PROPERTIES
    LABELS realbuild TIMEOUT 600 SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endfunction()

