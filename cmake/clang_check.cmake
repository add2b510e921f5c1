# cmake -DSOURCE_DIR=<checkout> -DOUT=<folder> -DCLANG=<clang++> -DNINJA=<ninja>
#       [-DJOBS=<n>] -P clang_check.cmake
# Fails when clang++ warns about a source of the tree (-Werror makes each
# warning an error). The tree is configured with clang++ in <OUT>/tree, the
# project's own flags for that compiler, the libraries in the release build's
# unity batches and the tests in the test build's; nothing is built there.
# Each of its compile commands then runs as clang++ -fsyntax-only from a ninja
# file in <OUT>, so a second run checks again only what changed.

cmake_minimum_required(VERSION 3.25)

if(NOT CLANG OR NOT EXISTS "${CLANG}")
  message(FATAL_ERROR "clang++ not found: install the Debian package clang (dev.sh does)")
endif()
if(NOT NINJA OR NOT EXISTS "${NINJA}")
  message(FATAL_ERROR "ninja not found: install the Debian package ninja-build (dev.sh does)")
endif()

set(tree ${OUT}/tree)
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${tree} -G Ninja
                -DCMAKE_MAKE_PROGRAM=${NINJA} -DCMAKE_CXX_COMPILER=${CLANG}
                -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=
                -DORVANTA_TESTS=ON -DORVANTA_UNITY=ON -DORVANTA_TEST_UNITY=ON -DORVANTA_FUZZ=ON
                -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
                RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring ${tree} with clang++ failed:\n${log}")
endif()

# ninja_path(<path> <var>): <path> as a ninja build statement writes it.
function(ninja_path path var)
  string(REPLACE "$" "$$" path "${path}")
  string(REPLACE " " "$ " path "${path}")
  string(REPLACE ":" "$:" path "${path}")
  set(${var} "${path}" PARENT_SCOPE)
endfunction()

# The precompiled headers of the tests are built for real; every other
# command, which may read one, only checks its source.
file(READ ${tree}/compile_commands.json database)
string(JSON count LENGTH "${database}")
math(EXPR last "${count} - 1")
set(edges "")
foreach(index RANGE ${last})
  string(JSON source GET "${database}" ${index} file)
  string(JSON command GET "${database}" ${index} command)
  if(NOT command MATCHES "^(.*) -o ([^ ]+) -c ([^ ]+)$")
    message(FATAL_ERROR "unexpected compile command: ${command}")
  endif()
  set(flags "${CMAKE_MATCH_1}")
  set(object "${CMAKE_MATCH_2}")
  ninja_path(${source} input)
  if(source MATCHES "cmake_pch\\.hxx\\.cxx$")
    set(rule compile)
    ninja_path(${tree}/${object} output)
  else()
    set(rule check)
    ninja_path(${OUT}/${object}.checked output)
  endif()
  if(flags MATCHES "-include-pch -Xclang ([^ ]+)")
    ninja_path(${CMAKE_MATCH_1} header)
    string(APPEND input " | ${header}")
  endif()
  string(REPLACE "$" "$$" flags "${flags}")
  string(APPEND edges "build ${output}: ${rule} ${input}\n  flags = ${flags}\n")
endforeach()
file(WRITE ${OUT}/build.ninja.new "\
rule compile
  command = cd ${tree} && $flags -MD -MF $out.d -MT $out -o $out -c $in
  depfile = $out.d
  deps = gcc
  description = clang++ $out
rule check
  command = cd ${tree} && $flags -fsyntax-only -MD -MF $out.d -MT $out $in && touch $out
  depfile = $out.d
  deps = gcc
  description = clang++ -fsyntax-only $in
${edges}")
file(COPY_FILE ${OUT}/build.ninja.new ${OUT}/build.ninja ONLY_IF_DIFFERENT)

# At most JOBS at once, fewer when dev.sh is asked for fewer (DEV_JOBS).
set(jobs "")
if(JOBS)
  if("$ENV{DEV_JOBS}" MATCHES "^[1-9][0-9]*$" AND "$ENV{DEV_JOBS}" LESS JOBS)
    set(JOBS $ENV{DEV_JOBS})
  endif()
  set(jobs -j ${JOBS})
endif()
execute_process(COMMAND ${NINJA} -C ${OUT} -k 0 ${jobs} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "clang++ warns about the sources above (-Werror makes each an error)")
endif()
message(STATUS "clang++ passes the ${count} compile commands of ${tree}")
