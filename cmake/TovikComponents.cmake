# A component is a static library made of the sources found directly in the listed folders
# (not their subfolders). A component whose folders hold no sources yet is an interface
# library, so that the tree configures while areas are still being written.
#
#   tovik_component(NAME tovik_base DIRS src/core/errors src/core/tools DEPS Qt6::Core)

set_property(GLOBAL PROPERTY TOVIK_COMPONENTS "")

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
    add_library(${C_NAME} STATIC ${sources})
    target_include_directories(${C_NAME} PUBLIC "${PROJECT_SOURCE_DIR}/src" "${PROJECT_BINARY_DIR}/src")
    target_link_libraries(${C_NAME} PUBLIC ${C_DEPS})
  else()
    add_library(${C_NAME} INTERFACE ${sources})
    target_include_directories(${C_NAME} INTERFACE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_BINARY_DIR}/src")
    target_link_libraries(${C_NAME} INTERFACE ${C_DEPS})
  endif()
  set_property(GLOBAL APPEND PROPERTY TOVIK_COMPONENTS ${C_NAME})
endfunction()

# A test executable built from every .cpp directly in tests/<dir>, run by CTest as one test.
# DISPLAY runs it on a virtual X server (xvfb-run) when one is installed, else offscreen.
#   tovik_test(NAME core_tools DIR tests/core/tools DEPS tovik_base)
function(tovik_test)
  cmake_parse_arguments(T "DISPLAY" "NAME;DIR" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${T_DIR}/*.cpp" "${PROJECT_SOURCE_DIR}/${T_DIR}/*.h")
  if(NOT sources)
    return()
  endif()
  add_executable(test_${T_NAME} ${sources})
  target_link_libraries(test_${T_NAME} PRIVATE tovik_test_support ${T_DEPS})
  find_program(TOVIK_XVFB_RUN xvfb-run)
  if(T_DISPLAY AND TOVIK_XVFB_RUN)
    add_test(NAME ${T_NAME} COMMAND "${TOVIK_XVFB_RUN}" -a $<TARGET_FILE:test_${T_NAME}>)
    set(platform xcb)
  else()
    add_test(NAME ${T_NAME} COMMAND test_${T_NAME})
    set(platform offscreen)
  endif()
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
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=${platform};${sanitizer_options};${paths}")
  file(GENERATE OUTPUT "$<TARGET_FILE:test_${T_NAME}>.paths" CONTENT "$<JOIN:${paths},\n>\n")
endfunction()

# Paths a test reads (NAME=value, generator expressions allowed), from any folder. They reach
# the test at run time, never as compile definitions: an absolute path in a compile command
# makes every object of a fresh clone miss the compiler cache.
#   tovik_test_paths(ffi_vpn TOVIK_CORE_EXECUTABLE=$<TARGET_FILE:TovikCore>)
function(tovik_test_paths name)
  set_property(TARGET test_${name} APPEND PROPERTY TOVIK_TEST_PATHS ${ARGN})
endfunction()
