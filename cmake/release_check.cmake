# cmake -DBINARY=<orvanta> -DVERSION=<x.y.z> -DGOLDEN=<help.json> -DHOME_DIR=<dir>
#       -P release_check.cmake
# Runs a release build's binary itself: `--version` prints the project's
# version and `help --json` prints the golden catalog byte for byte. A fault
# that shows only in the optimised build fails here.
if(NOT EXISTS "${BINARY}")
  message(FATAL_ERROR "no release binary at ${BINARY}")
endif()
file(MAKE_DIRECTORY "${HOME_DIR}")

function(run_binary out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env HOME=${HOME_DIR} XDG_CONFIG_HOME=${HOME_DIR}/.config
            KELBRIN_DOCTOR_SKIP_NPM=1 ${BINARY} ${ARGN}
    OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "orvanta ${ARGN} exited with ${status}:\n${stderr}")
  endif()
  set(${out} "${stdout}" PARENT_SCOPE)
endfunction()

run_binary(version --version)
if(NOT version STREQUAL "${VERSION}\n")
  message(FATAL_ERROR "orvanta --version printed [${version}], not ${VERSION}")
endif()

run_binary(catalog help --json)
file(READ "${GOLDEN}" golden)
if(NOT catalog STREQUAL golden)
  file(WRITE "${HOME_DIR}/help.json" "${catalog}")
  message(FATAL_ERROR "orvanta help --json differs from ${GOLDEN}; it printed ${HOME_DIR}/help.json")
endif()
message(STATUS "release binary: --version and help --json as expected")
