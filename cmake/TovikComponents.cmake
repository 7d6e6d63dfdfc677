# A component is a static library made of the sources found directly in the listed folders
# (not their subfolders), or a shared one under TOVIK_SHARED_COMPONENTS. A component whose folders hold no sources yet is an interface
# library, so that the tree configures while areas are still being written.
#
#   tovik_component(NAME tovik_base DIRS src/core/errors src/core/tools DEPS Qt6::Core)

set_property(GLOBAL PROPERTY TOVIK_COMPONENTS "")

# How component code is compiled. The application library exports only its entry point, so its
# calls stay inside it and the loader has no symbol table to read; each function and variable gets
# its own section so that the library's link can drop what nothing calls. Without that, the
# library's symbol tables and unused code are read into every running window.
function(tovik_component_code_options target)
  # Shared components call each other, so their symbols stay visible.
  if(NOT TOVIK_SHARED_COMPONENTS)
    set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  endif()
  target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)
endfunction()

# Precompiled headers: the standard library, Qt Core, QCoro, nlohmann-json and the error kernel
# (cmake/precompiled/components.h) are parsed once for all components instead of once per
# source, and once more with GoogleTest for all test programs (tests.h, built by the test support
# library). Clang takes a precompiled header only under the language options and macros it was
# made with, so each is made by the target with the fewest of them and reused by targets that
# add to them. TOVIK_PCH=OFF builds without (a missing include shows there).
if(TOVIK_PCH)
  add_library(tovik_precompiled STATIC "${PROJECT_SOURCE_DIR}/cmake/precompiled/anchor.cpp")
  target_include_directories(tovik_precompiled PRIVATE "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(tovik_precompiled PRIVATE Qt6::Core QCoro6::Core nlohmann_json::nlohmann_json)
  set_target_properties(tovik_precompiled PROPERTIES AUTOMOC OFF)
  tovik_component_code_options(tovik_precompiled)
  target_precompile_headers(tovik_precompiled PRIVATE "${PROJECT_SOURCE_DIR}/cmake/precompiled/components.h")
endif()

# `target` reads the precompiled headers that `owner` makes (nothing when TOVIK_PCH is off).
function(tovik_reuse_precompiled target owner)
  if(TOVIK_PCH)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  endif()
endfunction()

# The test programs' precompiled header for the folder being configured. Qt's test macros name
# the folder of the target (QT_TESTCASE_BUILDDIR, QT_TESTCASE_SOURCEDIR), and a header is only
# taken under the macros it was made with, so a folder other than tests/ makes its own copy.
function(tovik_test_precompiled_owner out)
  if(CMAKE_CURRENT_SOURCE_DIR STREQUAL "${PROJECT_SOURCE_DIR}/tests")
    set(${out} tovik_test_support PARENT_SCOPE)
    return()
  endif()
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  string(MAKE_C_IDENTIFIER "${folder}" id)
  set(owner tovik_precompiled_${id})
  if(TOVIK_PCH AND NOT TARGET ${owner})
    add_library(${owner} STATIC "${PROJECT_SOURCE_DIR}/cmake/precompiled/anchor.cpp")
    target_link_libraries(${owner} PRIVATE tovik_test_support)
    set_target_properties(${owner} PROPERTIES AUTOMOC OFF)
    target_precompile_headers(${owner} PRIVATE "${PROJECT_SOURCE_DIR}/cmake/precompiled/tests.h")
  endif()
  set(${out} ${owner} PARENT_SCOPE)
endfunction()

function(tovik_component)
  cmake_parse_arguments(C "" "NAME" "DIRS;DEPS" ${ARGN})
  set(sources "")
  foreach(dir IN LISTS C_DIRS)
    file(GLOB found CONFIGURE_DEPENDS
      "${PROJECT_SOURCE_DIR}/${dir}/*.cpp"
      "${PROJECT_SOURCE_DIR}/${dir}/*.h")
    list(APPEND sources ${found})
  endforeach()
  set(has_cpp FALSE)
  foreach(s IN LISTS sources)
    if(s MATCHES "\\.cpp$")
      set(has_cpp TRUE)
    endif()
  endforeach()
  if(has_cpp)
    if(TOVIK_SHARED_COMPONENTS)
      add_library(${C_NAME} SHARED ${sources})
    else()
      add_library(${C_NAME} STATIC ${sources})
    endif()
    tovik_component_code_options(${C_NAME})
    tovik_reuse_precompiled(${C_NAME} tovik_precompiled)
    target_include_directories(${C_NAME} PUBLIC "${PROJECT_SOURCE_DIR}/src" "${PROJECT_BINARY_DIR}/src")
    target_link_libraries(${C_NAME} PUBLIC ${C_DEPS})
  else()
    add_library(${C_NAME} INTERFACE ${sources})
    target_include_directories(${C_NAME} INTERFACE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_BINARY_DIR}/src")
    target_link_libraries(${C_NAME} INTERFACE ${C_DEPS})
  endif()
  set_property(GLOBAL APPEND PROPERTY TOVIK_COMPONENTS ${C_NAME})
  set_property(GLOBAL PROPERTY TOVIK_DIRS_${C_NAME} ${C_DIRS})
  set_property(GLOBAL PROPERTY TOVIK_DEPS_${C_NAME} ${C_DEPS})
endfunction()

# A plugin of the program: a library of its own, beside the program (runner/), that implements
# one of the interfaces in src/core/plugins/interfaces over a library most sessions never need.
# The application loads it on first use (src/core/plugins/plugin_loader.h) and never links that
# library itself. CARRIES names components built into this plugin only: the application library
# leaves them out, and no component it holds may link them.
#
#   tovik_plugin(NAME tovik_qr_reader DIRS src/service/shared/share/qr_reader_plugin
#     DEPS tovik_plugin_interfaces ZXing::ZXing)
function(tovik_plugin)
  cmake_parse_arguments(P "" "NAME" "DIRS;DEPS;CARRIES" ${ARGN})
  set(sources "")
  foreach(dir IN LISTS P_DIRS)
    file(GLOB found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${dir}/*.cpp" "${PROJECT_SOURCE_DIR}/${dir}/*.h")
    list(APPEND sources ${found})
  endforeach()
  add_library(${P_NAME} MODULE ${sources})
  tovik_component_code_options(${P_NAME})
  target_include_directories(${P_NAME} PRIVATE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_BINARY_DIR}/src")
  target_link_libraries(${P_NAME} PRIVATE ${P_DEPS} ${P_CARRIES})
  set_target_properties(${P_NAME} PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/runner")
  set_property(GLOBAL APPEND PROPERTY TOVIK_PLUGINS ${P_NAME})
  set_property(GLOBAL APPEND PROPERTY TOVIK_PLUGIN_CARRIED ${P_CARRIES})
  set_property(GLOBAL PROPERTY TOVIK_DIRS_${P_NAME} ${P_DIRS})
  set_property(GLOBAL PROPERTY TOVIK_DEPS_${P_NAME} ${P_DEPS} ${P_CARRIES})
endfunction()

# The layer of a component, from its first folder: core (src/core), service (src/service),
# platform (src/platform/posix, src/platform/win except the plain rules in win/pure), shell
# (src/pages/main), pages, main, or other (the portable platform adapters, l10n, the Windows rules).
function(tovik_layer_of component out)
  get_property(dirs GLOBAL PROPERTY TOVIK_DIRS_${component})
  list(GET dirs 0 first)
  if(first MATCHES "^src/core(/|$)")
    set(layer core)
  elseif(first MATCHES "^src/service(/|$)")
    set(layer service)
  elseif(first MATCHES "^src/platform/win/pure(/|$)")
    set(layer other)
  elseif(first MATCHES "^src/platform/(posix|win)(/|$)")
    set(layer platform)
  elseif(first MATCHES "^src/pages/main(/|$)")
    set(layer shell)
  elseif(first MATCHES "^src/(pages|main)(/|$)")
    set(layer ${CMAKE_MATCH_1})
  else()
    set(layer other)
  endif()
  set(${out} ${layer} PARENT_SCOPE)
endfunction()

# Every component that `component` links, directly or through others (components only).
function(tovik_linked_components component out)
  get_property(components GLOBAL PROPERTY TOVIK_COMPONENTS)
  set(seen "")
  set(pending ${component})
  while(pending)
    list(POP_FRONT pending current)
    get_property(deps GLOBAL PROPERTY TOVIK_DEPS_${current})
    foreach(dep IN LISTS deps)
      if(dep IN_LIST components AND NOT dep IN_LIST seen)
        list(APPEND seen ${dep})
        list(APPEND pending ${dep})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# The layering rules, checked when the build is configured:
# - a core component links no service, shell, page or main component and nothing from
#   src/platform: what core needs of the platform is an interface of its own (src/core/interfaces)
#   that the composition root in src/main fills with a platform implementation;
# - the base component (tovik_base) links no Widgets;
# - every source folder under src belongs to a component, unless it lies in a folder listed in
#   BUILT_ELSEWHERE (built by another project);
# - the quoted includes follow the links (tovik_check_includes); SHELL_USES names the components
#   of src/pages the shell may include besides its own (the kit, the route list, the look).
function(tovik_check_layers)
  cmake_parse_arguments(L "" "" "BUILT_ELSEWHERE;SHELL_USES" ${ARGN})
  get_property(components GLOBAL PROPERTY TOVIK_COMPONENTS)
  get_property(plugins GLOBAL PROPERTY TOVIK_PLUGINS)
  get_property(carried GLOBAL PROPERTY TOVIK_PLUGIN_CARRIED)
  set(problems "")
  set(claimed "")
  foreach(plugin IN LISTS plugins)
    get_property(dirs GLOBAL PROPERTY TOVIK_DIRS_${plugin})
    list(APPEND claimed ${dirs})
  endforeach()
  foreach(component IN LISTS components)
    get_property(dirs GLOBAL PROPERTY TOVIK_DIRS_${component})
    list(APPEND claimed ${dirs})
    if(NOT component IN_LIST carried)
      tovik_linked_components(${component} linked)
      foreach(dep IN LISTS linked)
        if(dep IN_LIST carried)
          list(APPEND problems "${component} links ${dep}, which only a plugin may carry")
        endif()
      endforeach()
    endif()
    tovik_layer_of(${component} layer)
    if(layer STREQUAL "core")
      tovik_linked_components(${component} linked)
      foreach(dep IN LISTS linked)
        tovik_layer_of(${dep} dep_layer)
        get_property(dep_dirs GLOBAL PROPERTY TOVIK_DIRS_${dep})
        list(GET dep_dirs 0 dep_first)
        if(dep_layer MATCHES "^(service|shell|pages|main|platform)$")
          list(APPEND problems "core component ${component} links ${dep_layer} component ${dep}")
        elseif(dep_first MATCHES "^src/platform(/|$)")
          list(APPEND problems "core component ${component} links the platform component ${dep}")
        endif()
      endforeach()
    endif()
  endforeach()
  if(TARGET tovik_base)
    get_property(base_deps GLOBAL PROPERTY TOVIK_DEPS_tovik_base)
    tovik_linked_components(tovik_base base_linked)
    foreach(dep IN LISTS base_deps base_linked)
      if(dep MATCHES "Widgets")
        list(APPEND problems "the base component links ${dep}")
      endif()
      get_property(dep_deps GLOBAL PROPERTY TOVIK_DEPS_${dep})
      if(dep_deps MATCHES "Widgets")
        list(APPEND problems "the base component links Widgets through ${dep}")
      endif()
    endforeach()
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE "${PROJECT_SOURCE_DIR}"
    "${PROJECT_SOURCE_DIR}/src/*.cpp" "${PROJECT_SOURCE_DIR}/src/*.h")
  set(folders "")
  foreach(source IN LISTS sources)
    get_filename_component(folder "${source}" DIRECTORY)
    list(APPEND folders "${folder}")
  endforeach()
  list(REMOVE_DUPLICATES folders)
  foreach(folder IN LISTS folders)
    if(folder STREQUAL "src" OR folder IN_LIST claimed)
      continue()  # src itself holds the "app" library's own source
    endif()
    set(elsewhere FALSE)
    foreach(prefix IN LISTS L_BUILT_ELSEWHERE)
      if(folder STREQUAL prefix OR folder MATCHES "^${prefix}/")
        set(elsewhere TRUE)
      endif()
    endforeach()
    if(NOT elsewhere)
      list(APPEND problems "no component claims the source folder ${folder}")
    endif()
  endforeach()
  tovik_check_includes("${sources}" "${L_SHELL_USES}" include_problems)
  list(APPEND problems ${include_problems})
  if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "Layering rules broken:\n  ${text}")
  endif()
endfunction()

# The include rules, read from every `#include "..."` line of the sources of the components
# (paths relative to src, or to the including file's folder; includes of generated files are
# not checked):
# - core never includes anything under src/platform: the platform implements core's interfaces,
#   not the other way round;
# - a service, the shell or a page never includes the platform implementations
#   (src/platform/posix, src/platform/win): it reaches them through the interfaces the
#   composition root injects;
# - the shell (src/pages/main) includes nothing of src/pages but its own files and the
#   components in `shell_uses`: screens register their pages in the route list;
# - an included file belongs to the including file's own component or to one that it links,
#   directly or through others. Only src/main may include platform code that another project
#   builds (the Windows implementations it picks for the Windows program).
function(tovik_check_includes sources shell_uses out)
  get_property(components GLOBAL PROPERTY TOVIK_COMPONENTS)
  get_property(plugins GLOBAL PROPERTY TOVIK_PLUGINS)
  list(APPEND components ${plugins})
  set(problems "")
  foreach(component IN LISTS components)
    get_property(dirs GLOBAL PROPERTY TOVIK_DIRS_${component})
    foreach(dir IN LISTS dirs)
      set(owner_of_${dir} ${component})
    endforeach()
    tovik_linked_components(${component} linked)
    set(reach_of_${component} ${component} ${linked})
    tovik_layer_of(${component} layer)
    set(layer_of_${component} ${layer})
  endforeach()
  foreach(source IN LISTS sources)
    get_filename_component(folder "${source}" DIRECTORY)
    set(owner "${owner_of_${folder}}")
    if(NOT owner)
      continue()  # built elsewhere, or the "app" library's own source
    endif()
    set(layer "${layer_of_${owner}}")
    file(STRINGS "${PROJECT_SOURCE_DIR}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" included "${line}")
      if(EXISTS "${PROJECT_SOURCE_DIR}/src/${included}")
        get_filename_component(target "${PROJECT_SOURCE_DIR}/src/${included}" ABSOLUTE)
      elseif(EXISTS "${PROJECT_SOURCE_DIR}/${folder}/${included}")
        get_filename_component(target "${PROJECT_SOURCE_DIR}/${folder}/${included}" ABSOLUTE)
      else()
        continue()  # generated in the build folder
      endif()
      file(RELATIVE_PATH target "${PROJECT_SOURCE_DIR}" "${target}")
      get_filename_component(target_folder "${target}" DIRECTORY)
      if(layer STREQUAL "core" AND target_folder MATCHES "^src/platform(/|$)")
        list(APPEND problems "${source} (core) includes the platform file ${target}")
        continue()
      endif()
      if(layer MATCHES "^(service|shell|pages)$" AND target_folder MATCHES "^src/platform/(posix|win)(/|$)")
        list(APPEND problems "${source} (${layer}) includes the platform implementation ${target}")
        continue()
      endif()
      set(target_owner "${owner_of_${target_folder}}")
      if(layer STREQUAL "shell" AND target_folder MATCHES "^src/pages(/|$)" AND NOT target_owner STREQUAL owner
         AND NOT target_owner IN_LIST shell_uses)
        list(APPEND problems "${source} (shell) includes the screen file ${target}")
        continue()
      endif()
      if(NOT target_owner)
        if(NOT layer STREQUAL "main")
          list(APPEND problems "${source} includes ${target}, which no component here builds")
        endif()
        continue()
      endif()
      if(NOT target_owner IN_LIST reach_of_${owner})
        list(APPEND problems "${source} includes ${target}, but ${owner} does not link ${target_owner}")
      endif()
    endforeach()
  endforeach()
  set(${out} ${problems} PARENT_SCOPE)
endfunction()

# A test helper shared by several test folders, built once as a library that they list in DEPS;
# its sources are left out of the folder they live in.
#   tovik_test_library(NAME tovik_test_https_server SOURCES core/network/https_test_server.cpp DEPS tovik_network)
function(tovik_test_library)
  cmake_parse_arguments(L "" "NAME" "SOURCES;DEPS" ${ARGN})
  set(sources "")
  foreach(source IN LISTS L_SOURCES)
    get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND sources "${source}")
  endforeach()
  add_library(${L_NAME} STATIC ${sources})
  target_link_libraries(${L_NAME} PUBLIC tovik_test_support ${L_DEPS})
  tovik_test_precompiled_owner(owner)
  tovik_reuse_precompiled(${L_NAME} ${owner})
  set_property(GLOBAL APPEND PROPERTY TOVIK_TEST_LIBRARY_SOURCES ${sources})
endfunction()

# A test executable built from every .cpp directly in tests/<dir>. CTest runs it as one test
# named NAME (the whole folder in one process, as the suite runs it) and, labelled "case", each
# of its cases alone as NAME.Suite.Case, listed from the built program when ctest starts:
#   ctest -R '^core_tools\.'        one folder, case by case
#   ctest -R 'JsonWriters'           the cases whose name holds a word
# DISPLAY runs it on a virtual X server (xvfb-run) when one is installed, else offscreen.
#   tovik_test(NAME core_tools DIR tests/core/tools DEPS tovik_base)
function(tovik_test)
  cmake_parse_arguments(T "DISPLAY" "NAME;DIR" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${T_DIR}/*.cpp" "${PROJECT_SOURCE_DIR}/${T_DIR}/*.h")
  get_property(shared GLOBAL PROPERTY TOVIK_TEST_LIBRARY_SOURCES)
  foreach(source IN LISTS shared)
    list(REMOVE_ITEM sources "${source}")
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(test_${T_NAME} ${sources})
  target_link_libraries(test_${T_NAME} PRIVATE tovik_test_support ${T_DEPS})
  tovik_test_precompiled_owner(owner)
  tovik_reuse_precompiled(test_${T_NAME} ${owner})
  find_program(TOVIK_XVFB_RUN xvfb-run)
  if(T_DISPLAY AND TOVIK_XVFB_RUN)
    set(runner "${TOVIK_XVFB_RUN}" -a)
    set(platform xcb)
  else()
    set(runner "")
    set(platform offscreen)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${runner} $<TARGET_FILE:test_${T_NAME}>)
  tovik_test_paths(${T_NAME}
    TOVIK_SOURCE_DIR=${PROJECT_SOURCE_DIR}
    TOVIK_BINARY_DIR=${PROJECT_BINARY_DIR}
    TOVIK_TEST_DATA_DIR=${PROJECT_SOURCE_DIR}/${T_DIR}/data)
  # CTest passes the paths in the environment; a "<program>.paths" file beside the program
  # serves a test started by hand.
  set(paths "$<GENEX_EVAL:$<TARGET_PROPERTY:test_${T_NAME},TOVIK_TEST_PATHS>>")
  # The sanitizer settings of the suite, also when ctest is run by hand: leaks inside system
  # libraries (D-Bus under the virtual display) are not ours to fix.
  set(sanitizer_options "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  set(environment "QT_QPA_PLATFORM=${platform};${sanitizer_options};${paths}")
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${environment}" LABELS folder)
  file(GENERATE OUTPUT "$<TARGET_FILE:test_${T_NAME}>.paths" CONTENT "$<JOIN:${paths},\n>\n")

  # The cases, listed by running the program with --gtest_list_tests when ctest starts and the
  # program is newer than its list (not at build time, so a build never waits for it). A run that
  # needs only the folders (scripts/test.sh) sets TOVIK_TEST_CASES=0 and skips the listing.
  include(GoogleTest)
  set_property(TARGET test_${T_NAME} PROPERTY CROSSCOMPILING_EMULATOR ${runner})
  gtest_discover_tests(test_${T_NAME} TEST_PREFIX "${T_NAME}." DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    TEST_LIST test_${T_NAME}_cases)
  get_property(includes DIRECTORY PROPERTY TEST_INCLUDE_FILES)
  list(POP_BACK includes listing)
  # gtest_discover_tests splits an ENVIRONMENT list into separate properties, so the cases get
  # theirs here, after the listing.
  set(cases "${CMAKE_CURRENT_BINARY_DIR}/test_${T_NAME}_cases.cmake")
  file(GENERATE OUTPUT "${cases}" CONTENT
"if(NOT \"\$ENV{TOVIK_TEST_CASES}\" STREQUAL \"0\")
  include(\"${listing}\")
  if(test_${T_NAME}_cases)
    set_tests_properties(\${test_${T_NAME}_cases} PROPERTIES ENVIRONMENT [==[${environment}]==] LABELS case)
  endif()
endif()
")
  list(APPEND includes "${cases}")
  set_property(DIRECTORY PROPERTY TEST_INCLUDE_FILES ${includes})
endfunction()

# Paths a test reads (NAME=value, generator expressions allowed), from any folder. They reach
# the test at run time, never as compile definitions: an absolute path in a compile command
# makes every object of a fresh clone miss the compiler cache.
#   tovik_test_paths(ffi_vpn TOVIK_CORE_EXECUTABLE=$<TARGET_FILE:TovikCore>)
function(tovik_test_paths name)
  set_property(TARGET test_${name} APPEND PROPERTY TOVIK_TEST_PATHS ${ARGN})
endfunction()
