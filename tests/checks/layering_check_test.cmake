# Configures small trees with the project's component rules and checks that the include rules
# refuse a planted bad include and accept the good tree; then checks the code map
# (docs/code_map.md) against this tree, and that the map's check refuses a planted fault. Run by
# CTest:
#   cmake -DTOVIK_SOURCE_DIR=<checkout> -DWORK_DIR=<folder> -P layering_check_test.cmake

cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/TovikCodeMap.cmake")

if(NOT TOVIK_SOURCE_DIR OR NOT WORK_DIR)
  message(FATAL_ERROR "TOVIK_SOURCE_DIR and WORK_DIR are required")
endif()

# Writes a tree of header-only components (no compiler needed): a core component, a service
# component that links it, a Linux implementation, the kit, the shell and a screen;
# `planted` is one extra include line as "<file>|<included path>".
function(write_tree root planted)
  file(REMOVE_RECURSE "${root}")
  file(WRITE "${root}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)
project(LayeringProbe LANGUAGES NONE)
include(\"${TOVIK_SOURCE_DIR}/cmake/TovikComponents.cmake\")
tovik_component(NAME probe_core DIRS src/core/low)
tovik_component(NAME probe_posix DIRS src/platform/posix/probe DEPS probe_core)
tovik_component(NAME probe_service DIRS src/service/high DEPS probe_core probe_posix)
tovik_component(NAME probe_kit DIRS src/pages/shared DEPS probe_service)
tovik_component(NAME probe_shell DIRS src/pages/main DEPS probe_kit)
tovik_component(NAME probe_screen DIRS src/pages/screen DEPS probe_shell probe_kit)
tovik_component(NAME probe_main DIRS src/main DEPS probe_service probe_posix probe_screen)
tovik_check_layers(SHELL_USES probe_kit)
")
  file(WRITE "${root}/src/core/low/low.h" "#pragma once\n#include <string>\n")
  file(WRITE "${root}/src/platform/posix/probe/probe.h" "#pragma once\n#include \"core/low/low.h\"\n")
  file(WRITE "${root}/src/service/high/high.h" "#pragma once\n#include \"core/low/low.h\"\n#include \"high_detail.h\"\n")
  file(WRITE "${root}/src/service/high/high_detail.h" "#pragma once\n")
  file(WRITE "${root}/src/pages/shared/kit.h" "#pragma once\n#include \"service/high/high.h\"\n")
  file(WRITE "${root}/src/pages/main/shell.h" "#pragma once\n#include \"pages/shared/kit.h\"\n")
  file(WRITE "${root}/src/pages/screen/screen.h" "#pragma once\n#include \"pages/main/shell.h\"\n")
  file(WRITE "${root}/src/main/main.h" "#pragma once\n#include \"service/high/high.h\"\n#include \"platform/posix/probe/probe.h\"\n#include \"pages/screen/screen.h\"\n")
  if(planted)
    string(REPLACE "|" ";" parts "${planted}")
    list(GET parts 0 file)
    list(GET parts 1 included)
    file(APPEND "${root}/${file}" "#include \"${included}\"\n")
  endif()
endfunction()

# Configures the tree; `expected` is a text the failure must name, or empty for success.
function(expect_configure name planted expected)
  set(root "${WORK_DIR}/${name}")
  write_tree("${root}" "${planted}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${root}" -B "${root}/build"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(expected STREQUAL "")
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "${name}: the good tree was refused:\n${errors}")
    endif()
  elseif(result EQUAL 0)
    message(FATAL_ERROR "${name}: configured although it includes across the layers")
  else()
    string(FIND "${errors}" "${expected}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${name}: refused without naming \"${expected}\":\n${errors}")
    endif()
  endif()
  message(STATUS "${name}: as expected")
endfunction()

expect_configure(good "" "")
expect_configure(core_includes_service "src/core/low/low.h|service/high/high.h"
  "src/core/low/low.h includes src/service/high/high.h, but probe_core does not link probe_service")
expect_configure(service_includes_platform "src/service/high/high.h|platform/posix/probe/probe.h"
  "src/service/high/high.h (service) includes the platform implementation src/platform/posix/probe/probe.h")
expect_configure(service_includes_main "src/service/high/high_detail.h|main/main.h"
  "src/service/high/high_detail.h includes src/main/main.h, but probe_service does not link probe_main")
# Core declares what it needs of the platform; the platform implements it.
expect_configure(core_includes_platform "src/core/low/low.h|platform/posix/probe/probe.h"
  "src/core/low/low.h (core) includes the platform file src/platform/posix/probe/probe.h")
# The shell knows routes; the screens register their pages.
expect_configure(shell_includes_screen "src/pages/main/shell.h|pages/screen/screen.h"
  "src/pages/main/shell.h (shell) includes the screen file src/pages/screen/screen.h")

# The code map says where each kind of code lives; this tree must keep to it.
tovik_check_code_map("${TOVIK_SOURCE_DIR}" "${TOVIK_SOURCE_DIR}/docs/code_map.md" map_problems)
if(map_problems)
  list(JOIN map_problems "\n  " text)
  message(FATAL_ERROR "The tree does not keep to docs/code_map.md:\n  ${text}")
endif()
message(STATUS "code map: the tree keeps to it")

# A small tree with a map of its own: the check refuses an include outside a row's folders, a
# folder without a row and a row without a folder.
function(expect_map name planted expected)
  set(root "${WORK_DIR}/map_${name}")
  file(REMOVE_RECURSE "${root}")
  file(WRITE "${root}/docs/code_map.md" "| folder | holds | may include |
|---|---|---|
| `src` | code | `src` |
| `src/core` | core | `src/core` |
| `src/service` | services | `src/core`, `src/service` |
| `docs` | pages | — |
")
  file(WRITE "${root}/src/core/low.h" "#pragma once\n")
  file(WRITE "${root}/src/service/high.h" "#pragma once\n#include \"core/low.h\"\n")
  if(planted STREQUAL "include")
    file(APPEND "${root}/src/core/low.h" "#include \"service/high.h\"\n")
  elseif(planted STREQUAL "folder")
    file(WRITE "${root}/src/pages/page.h" "#pragma once\n")
  elseif(planted STREQUAL "row")
    file(APPEND "${root}/docs/code_map.md" "| `src/gone` | nothing | — |\n")
  endif()
  tovik_check_code_map("${root}" "${root}/docs/code_map.md" problems)
  if(expected STREQUAL "")
    if(problems)
      message(FATAL_ERROR "map_${name}: the good tree was refused: ${problems}")
    endif()
  else()
    string(FIND "${problems}" "${expected}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "map_${name}: expected \"${expected}\", got: ${problems}")
    endif()
  endif()
  message(STATUS "map_${name}: as expected")
endfunction()

expect_map(good "" "")
expect_map(core_includes_service include
  "src/core/low.h includes src/service/high.h, which the code map does not allow src/core to include")
expect_map(folder_without_row folder "the code map has no row for src/pages")
expect_map(row_without_folder row "the code map names src/gone, which does not exist")
