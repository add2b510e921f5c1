# cmake -DSOURCE_DIR=<checkout> -DCLANG_FORMAT=<program> -P check_format.cmake
# Fails, naming each file, when a C++ source of the tree is not formatted as
# .clang-format says. Fix with: clang-format -i <file>.

cmake_minimum_required(VERSION 3.25)

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
     ${SOURCE_DIR}/internal/*.cpp ${SOURCE_DIR}/internal/*.h
     ${SOURCE_DIR}/cmd/*.cpp ${SOURCE_DIR}/cmd/*.h
     ${SOURCE_DIR}/bench/*.cpp ${SOURCE_DIR}/bench/*.h
     ${SOURCE_DIR}/fuzz/*.cpp ${SOURCE_DIR}/fuzz/*.h)
list(FILTER sources EXCLUDE REGEX "/testdata/")
# One run over every file: it names each place that differs.
execute_process(COMMAND ${CLANG_FORMAT} --style=file --dry-run --Werror ${sources}
                WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE failed OUTPUT_QUIET
                ERROR_VARIABLE report)
list(LENGTH sources checked)
if(failed)
  string(REGEX MATCHALL "[^\n:]+:[0-9]+:[0-9]+: error" places "${report}")
  set(unformatted "")
  foreach(place ${places})
    string(REGEX REPLACE ":[0-9]+:[0-9]+: error$" "" file "${place}")
    list(APPEND unformatted ${file})
  endforeach()
  list(REMOVE_DUPLICATES unformatted)
  list(JOIN unformatted "\n  " lines)
  message(FATAL_ERROR "not formatted (clang-format -i <file>):\n  ${lines}")
endif()
message(STATUS "${checked} sources formatted")
