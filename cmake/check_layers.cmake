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

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
     ${SOURCE_DIR}/internal/*.cpp ${SOURCE_DIR}/internal/*.h
     ${SOURCE_DIR}/cmd/*.cpp ${SOURCE_DIR}/cmd/*.h
     ${SOURCE_DIR}/bench/*.cpp ${SOURCE_DIR}/bench/*.h
     ${SOURCE_DIR}/fuzz/*.cpp ${SOURCE_DIR}/fuzz/*.h)
set(violations "")
set(checked 0)
foreach(source ${sources})
  folder_of(${source} from)
  layer_of("${from}" fromRank)
  if(fromRank STREQUAL "")
    list(APPEND violations "${source}: in no known layer")
    continue()
  endif()
  set(isTest FALSE)
  if(source MATCHES "_test\\.cpp$")
    set(isTest TRUE)
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"internal/")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
    math(EXPR checked "${checked} + 1")
    folder_of(${header} to)
    layer_of("${to}" toRank)
    if(toRank STREQUAL "")
      list(APPEND violations "${source}: includes ${header}, in no known layer")
    elseif(from STREQUAL to OR from STREQUAL "testsupport")
    elseif(to STREQUAL "testsupport")
      if(NOT isTest)
        list(APPEND violations "${source}: includes ${header} (only tests use testsupport)")
      endif()
    elseif(toRank LESS fromRank)
    elseif("${from}>${to}" IN_LIST allowed_edges)
    else()
      list(APPEND violations "${source}: includes ${header} (${to} is not below ${from})")
    endif()
  endforeach()
endforeach()

list(LENGTH sources files)
if(violations)
  list(JOIN violations "\n  " listed)
  message(FATAL_ERROR "includes that run up the layers:\n  ${listed}")
endif()
message(STATUS "${checked} includes of ${files} files run down the layers")
