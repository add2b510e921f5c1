# cmake -DSOURCE_DIR=<checkout> -P check_layers_test.cmake
# Runs the layer test on the trees of cmake/testdata/layers: clean/ must pass,
# and bad/ must fail naming exactly the lines of bad.expected, one problem a
# line.

cmake_minimum_required(VERSION 3.25)

set(fixtures ${SOURCE_DIR}/cmake/testdata/layers)

# run_layers(<tree> <status-var> <output-var>)
function(run_layers tree status output)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${fixtures}/${tree}
                  -P ${SOURCE_DIR}/cmake/check_layers.cmake
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${status} "${result}" PARENT_SCOPE)
  set(${output} "${out}" PARENT_SCOPE)
endfunction()

run_layers(clean status output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the clean tree fails the layer test:\n${output}")
endif()

run_layers(bad status output)
if(status EQUAL 0)
  message(FATAL_ERROR "the bad tree passes the layer test:\n${output}")
endif()
# The problems are the message's lines of the form <file>:<line>: <problem>.
string(REGEX MATCHALL "\n    [^\n]+:[0-9]+: [^\n]+" reported "${output}")
list(TRANSFORM reported REPLACE "^\n    " "")
file(STRINGS ${fixtures}/bad.expected expected)
if(NOT reported STREQUAL expected)
  list(JOIN expected "\n  " wanted)
  message(FATAL_ERROR
          "the layer test on the bad tree should name:\n  ${wanted}\nit said:\n${output}")
endif()
list(LENGTH expected count)
message(STATUS "the clean tree passes; the bad tree fails on its ${count} problems")
