# Shared build settings: compiler cache, warnings, sanitizers, staging.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

option(VANTREL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(VANTREL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # Every test reads the leak suppressions: ctest sets them in its own environment while it
  # reads the test list, and the tests inherit it.
  file(WRITE ${CMAKE_BINARY_DIR}/sanitizer_env.cmake
       "set(ENV{LSAN_OPTIONS} \"suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp\")\n")
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES
               ${CMAKE_BINARY_DIR}/sanitizer_env.cmake)
endif()

# vt_sanitizer_env(test VAR=value...): environment one test needs in a sanitizer build only.
# Call it in the folder that adds the test.
function(vt_sanitizer_env test)
  if(VANTREL_SANITIZE)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT ${ARGN})
  endif()
endfunction()

# The environment of the Qt Quick tests that draw offscreen with the software scene graph. In
# a sanitizer build their leak reports need whole stacks (see cmake/lsan.supp), and they are
# short enough for the slow unwinder.
set(VT_QUICK_TEST_ENV "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software")
if(VANTREL_SANITIZE)
  list(APPEND VT_QUICK_TEST_ENV "ASAN_OPTIONS=fast_unwind_on_malloc=0:malloc_context_size=30")
endif()

# Only the exports marked for it leave a shared object.
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

add_library(vt_warnings INTERFACE)
target_compile_options(vt_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)

# vt_stage(target): put a deliverable into the program folder.
function(vt_stage target)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${VT_STAGE_DIR}
    LIBRARY_OUTPUT_DIRECTORY ${VT_STAGE_DIR}
    BUILD_RPATH "$ORIGIN"
    INSTALL_RPATH "$ORIGIN")
endfunction()

# vt_test(name sources... LIBS libs...): one GoogleTest executable registered with CTest.
# Tests find the program folder through VT_STAGE_DIR and the test sources through VT_SOURCE_DIR.
function(vt_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main vt_warnings ${T_LIBS})
  target_compile_definitions(${name} PRIVATE
    VT_STAGE_DIR="${VT_STAGE_DIR}"
    VT_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VT_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # The sanitizers make the code about twice as slow.
  if(VANTREL_SANITIZE)
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 2")
  endif()
  # gtest_discover_tests splits list values apart, so each property here holds a single value;
  # the program folder reaches the tests as the VT_STAGE_DIR compile definition.
  set(props TIMEOUT ${T_TIMEOUT} ENVIRONMENT QT_QPA_PLATFORM=offscreen)
  if(T_LABELS)
    list(APPEND props LABELS ${T_LABELS})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${props})
endfunction()
