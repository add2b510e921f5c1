# cmake -DSOURCE_DIR=<checkout> -P check_layers.cmake
# Fails, naming each offending line, when a source includes a header of a
# higher layer. The layers, lowest first:
#   support < foundation < toolprotocol < servicecatalog, dynamicservice,
#   appdeploy < cli/frame < cli/tools, services, apps, agents < cli/root < cmd
# Folders of one layer do not include each other, except the named edges
# below (services and agents use tools). internal/testsupport may include
# anything and only tests include it; a test (*_test.cpp) may include its own
# folder, the layers below it and testsupport. bench/ and fuzz/ are programs
# beside cmd.
#
# Every spelling the compiler takes is read: <...> and "...", blanks around
# the #, relative paths. A name is looked up as the compiler does (a "..."
# name in the including file's folder first, then at the top of the tree), and
# a header of the tree must be written as its path from the top, in quotes
# ("internal/support/text.h"), so that the path read is the layer included.
# Names found in neither place are system headers.

cmake_minimum_required(VERSION 3.25)

set(allowed_edges "cli/services>cli/tools" "cli/agents>cli/tools")

# The layer of a source folder: support is 0, cmd is 7, testsupport above all.
function(layer_of folder out)
  set(ranks support 0 foundation 1 toolprotocol 2 servicecatalog 3 dynamicservice 3
      appdeploy 3 cli/frame 4 cli/tools 5 cli/services 5 cli/apps 5 cli/agents 5 cli/root 6
      cmd 7 bench 7 fuzz 7 testsupport 8)
  list(FIND ranks "${folder}" at)
  if(at EQUAL -1)
    set(${out} "" PARENT_SCOPE)
  else()
    math(EXPR at "${at} + 1")
    list(GET ranks ${at} rank)
    set(${out} ${rank} PARENT_SCOPE)
  endif()
endfunction()

# The folder a path below SOURCE_DIR belongs to: internal/cli/agents/x.h is
# cli/agents, internal/cli/root.h is cli/root, cmd/tarvel/main.cpp is cmd.
function(folder_of path out)
  if(path MATCHES "^internal/cli/([^/]+)/")
    set(folder cli/${CMAKE_MATCH_1})
  elseif(path MATCHES "^internal/cli/[^/]+$")
    set(folder cli/root)
  elseif(path MATCHES "^internal/([^/]+)/")
    set(folder ${CMAKE_MATCH_1})
  elseif(path MATCHES "^([^/]+)/")
    set(folder ${CMAKE_MATCH_1})
  else()
    set(folder "")
  endif()
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()

# The path from SOURCE_DIR of the file of the tree that <base>/<name> is, or
# "" when there is none.
function(tree_file base name out)
  cmake_path(SET path NORMALIZE "${base}/${name}")
  cmake_path(RELATIVE_PATH path BASE_DIRECTORY "${SOURCE_DIR}" OUTPUT_VARIABLE relative)
  set(${out} "" PARENT_SCOPE)
  if(EXISTS "${path}" AND NOT IS_DIRECTORY "${path}" AND NOT relative MATCHES "^\\.\\.(/|$)")
    set(${out} "${relative}" PARENT_SCOPE)
  endif()
endfunction()

# check_include(<source> <delimiter> <name> <problems-var>): the problems of
# one include in <source>, each as one message.
function(check_include source delimiter name out)
  set(problems "")
  set(header "")
  if(delimiter STREQUAL "\"")
    get_filename_component(folder "${SOURCE_DIR}/${source}" DIRECTORY)
    tree_file("${folder}" "${name}" header)
  endif()
  if(header STREQUAL "")
    tree_file("${SOURCE_DIR}" "${name}" header)
  endif()
  if(header STREQUAL "")
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  if(NOT delimiter STREQUAL "\"" OR NOT name STREQUAL header)
    if(delimiter STREQUAL "<")
      set(written "<${name}>")
    else()
      set(written "\"${name}\"")
    endif()
    list(APPEND problems "names ${header} as ${written} (write \"${header}\")")
  endif()
  folder_of("${source}" from)
  folder_of("${header}" to)
  layer_of("${to}" toRank)
  layer_of("${from}" fromRank)
  if(toRank STREQUAL "")
    list(APPEND problems "includes ${header}, in no known layer")
  elseif(from STREQUAL to OR from STREQUAL "testsupport")
  elseif(to STREQUAL "testsupport")
    if(NOT source MATCHES "_test\\.cpp$")
      list(APPEND problems "includes ${header} (only tests use testsupport)")
    endif()
  elseif(toRank LESS fromRank)
  elseif("${from}>${to}" IN_LIST allowed_edges)
  else()
    list(APPEND problems "includes ${header} (${to} is not below ${from})")
  endif()
  set(${out} "${problems}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
     ${SOURCE_DIR}/internal/*.cpp ${SOURCE_DIR}/internal/*.h ${SOURCE_DIR}/internal/*.cpp.in
     ${SOURCE_DIR}/cmd/*.cpp ${SOURCE_DIR}/cmd/*.h
     ${SOURCE_DIR}/bench/*.cpp ${SOURCE_DIR}/bench/*.h
     ${SOURCE_DIR}/fuzz/*.cpp ${SOURCE_DIR}/fuzz/*.h)
list(SORT sources)
string(ASCII 1 backslashStandIn)
string(ASCII 2 semicolonStandIn)
string(ASCII 3 openStandIn)
string(ASCII 4 closeStandIn)
set(violations "")
set(checked 0)
foreach(source ${sources})
  folder_of(${source} from)
  layer_of("${from}" fromRank)
  if(fromRank STREQUAL "")
    list(APPEND violations "${source}: in no known layer")
    continue()
  endif()
  # The file as a list of its lines; the characters a CMake list treats
  # specially stand in as the bytes 1 to 4, which no source holds.
  file(READ ${SOURCE_DIR}/${source} content)
  string(REPLACE "\\" "${backslashStandIn}" content "${content}")
  string(REPLACE ";" "${semicolonStandIn}" content "${content}")
  string(REPLACE "[" "${openStandIn}" content "${content}")
  string(REPLACE "]" "${closeStandIn}" content "${content}")
  string(REPLACE "\n" ";" lines "${content}")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*(<[^>]*>|\"[^\"]*\")")
      continue()
    endif()
    string(SUBSTRING "${CMAKE_MATCH_1}" 0 1 delimiter)
    string(REGEX REPLACE "^.(.*).$" "\\1" name "${CMAKE_MATCH_1}")
    string(REPLACE "${backslashStandIn}" "\\" name "${name}")
    string(REPLACE "${semicolonStandIn}" ";" name "${name}")
    string(REPLACE "${openStandIn}" "[" name "${name}")
    string(REPLACE "${closeStandIn}" "]" name "${name}")
    math(EXPR checked "${checked} + 1")
    check_include(${source} "${delimiter}" "${name}" problems)
    foreach(problem IN LISTS problems)
      list(APPEND violations "${source}:${number}: ${problem}")
    endforeach()
  endforeach()
endforeach()

list(LENGTH sources files)
if(violations)
  list(JOIN violations "\n  " listed)
  message(FATAL_ERROR "includes that run up the layers or do not name their header by its "
                      "path from the top:\n  ${listed}")
endif()
message(STATUS "${checked} includes of ${files} files read; those of the tree run down the layers")
