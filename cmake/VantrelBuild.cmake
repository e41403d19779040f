# Shared build settings: compiler cache, warnings, sanitizers, staging.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  # Through compiler_launcher.sh, which keeps a rebuilt precompiled header under the same
  # cache key in every checkout.
  set(launcher ${CMAKE_CURRENT_LIST_DIR}/compiler_launcher.sh ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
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

# No test sends multicast DNS on the machine's own network: every test runs with it switched
# off (ctest sets it in its own environment while it reads the test list, and the tests inherit
# it). The tests that make network namespaces of their own switch it on inside them (netns.h).
file(WRITE ${CMAKE_BINARY_DIR}/test_env.cmake "set(ENV{VANTREL_MDNS} \"off\")\n")
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES
             ${CMAKE_BINARY_DIR}/test_env.cmake)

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

# LLVM's linker where the toolchain has it (Debian's lld): it links the same binaries in a
# fraction of the time of the default one, and the tests' many executables link in parallel.
option(VANTREL_LLD "Link with lld when the compiler can use it" ON)
if(VANTREL_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=lld" VT_HAVE_LLD)
  if(VT_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
    # Each test program carries the core's debug information; compressed, a full tree takes
    # about a third of the disk (gdb and the crash log's backtraces read it as before).
    check_linker_flag(CXX "-fuse-ld=lld;-Wl,--compress-debug-sections=zlib" VT_HAVE_ZDEBUG)
    if(VT_HAVE_ZDEBUG)
      add_link_options(-Wl,--compress-debug-sections=zlib)
    endif()
  endif()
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

# vt_source_files(out sources...): the C++ files among sources (generator expressions and
# other kinds left out), with absolute paths.
function(vt_source_files out)
  set(files)
  foreach(source ${ARGN})
    if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.(cpp|h)$")
      continue()
    endif()
    if(NOT IS_ABSOLUTE ${source})
      set(source ${CMAKE_CURRENT_SOURCE_DIR}/${source})
    endif()
    if(EXISTS ${source})
      list(APPEND files ${source})
    endif()
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# The tests find the build and source trees at run time (tree_path.h): an absolute path on a
# command line differs between two clones, so every object compiled with one would miss the
# shared compiler cache. A path reaches a test as vt_tree_ref writes it.
add_library(vt_test_tree INTERFACE)
target_include_directories(vt_test_tree INTERFACE ${CMAKE_SOURCE_DIR}/core/tests/support/tree)

# vt_tree_ref(out path): path as tree_path reads it: "@build/..." inside the build tree (a target's
# file, $<TARGET_FILE:...>, is there too), "@source/..." inside the source tree (checked second,
# since the build tree may sit inside the sources), any other path as it is.
function(vt_tree_ref out path)
  if(path MATCHES "^\\$<TARGET_FILE:")
    set(path "@build/$<PATH:RELATIVE_PATH,${path},${CMAKE_BINARY_DIR}>")
  elseif(path STREQUAL CMAKE_BINARY_DIR)
    set(path "@build")
  elseif(path MATCHES "^/")
    cmake_path(NORMAL_PATH path)
    cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${path}" NORMALIZE in_build)
    cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${path}" NORMALIZE in_source)
    if(in_build)
      file(RELATIVE_PATH relative ${CMAKE_BINARY_DIR} ${path})
      set(path "@build/${relative}")
    elseif(in_source)
      file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${path})
      set(path "@source/${relative}")
    endif()
    string(REGEX REPLACE "/$" "" path "${path}")
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

# vt_test_definitions(target NAME="path"...): a test's private compile definitions naming
# files and folders, each path written by vt_tree_ref; the test reads them through tree_path.
function(vt_test_definitions target)
  set(definitions)
  foreach(definition ${ARGN})
    if(definition MATCHES "^([A-Za-z_0-9]+)=\"(.*)\"$")
      set(name ${CMAKE_MATCH_1})
      vt_tree_ref(path "${CMAKE_MATCH_2}")
      set(definition "${name}=\"${path}\"")
    endif()
    list(APPEND definitions "${definition}")
  endforeach()
  target_compile_definitions(${target} PRIVATE ${definitions})
  target_link_libraries(${target} PRIVATE vt_test_tree)
endfunction()

# vt_qt_test_folders(): call after find_package(Qt6 ... Test). Qt's test library gives every
# file that links it the target's absolute source and build folders (QT_TESTCASE_SOURCEDIR and
# QT_TESTCASE_BUILDDIR, read only by QFINDTESTDATA, which no test uses), so that no object of
# one clone would match another's in the compiler cache without preprocessing it first. The
# build folder becomes the working folder, which CTest makes the test's own.
function(vt_qt_test_folders)
  set_property(TARGET Qt6::Test PROPERTY INTERFACE_COMPILE_DEFINITIONS
    QT_TESTLIB_LIB QT_TESTCASE_BUILDDIR=".")
endfunction()

# vt_tree_paths(sources...): the files among sources that name VT_STAGE_DIR, VT_SOURCE_DIR,
# VT_BINARY_DIR or VT_FAKE_CORE_DIR get them as compile definitions (the program folder, the
# source tree, the build tree, the fake core's folder), with tree_path.h to read them.
function(vt_tree_paths)
  vt_source_files(sources ${ARGN})
  get_target_property(tree_include vt_test_tree INTERFACE_INCLUDE_DIRECTORIES)
  vt_tree_ref(stage ${VT_STAGE_DIR})
  vt_tree_ref(fake_core ${CMAKE_BINARY_DIR}/app/testing/fake_core)
  foreach(source ${sources})
    file(STRINGS ${source} uses REGEX "VT_(STAGE|SOURCE|BINARY)_DIR" LIMIT_COUNT 1)
    if(uses)
      set_property(SOURCE ${source} APPEND PROPERTY COMPILE_DEFINITIONS
        VT_STAGE_DIR="${stage}" VT_SOURCE_DIR="@source" VT_BINARY_DIR="@build")
      set_property(SOURCE ${source} APPEND PROPERTY INCLUDE_DIRECTORIES ${tree_include})
    endif()
    file(STRINGS ${source} uses REGEX "VT_FAKE_CORE_DIR" LIMIT_COUNT 1)
    if(uses)
      set_property(SOURCE ${source} APPEND PROPERTY COMPILE_DEFINITIONS
        VT_FAKE_CORE_DIR="${fake_core}")
      set_property(SOURCE ${source} APPEND PROPERTY INCLUDE_DIRECTORIES ${tree_include})
    endif()
  endforeach()
endfunction()

# vt_test_kinds(out sources...): the labels that say what the tests of these files need beyond
# the test process, found in the files and the headers of the test folders they include:
#   peer      a spawned peer (node, the torrent seeder, a D-Bus daemon, mpv, a python stand-in,
#             Debian's libretro cores under our player)
#   realtime  waits on the wall clock: sleeps, deadlines and durations on the real clock, a
#             started core's timers (test::start_core, or the staged core that an interface
#             test loads), Qt's timers, a short wait that proves nothing came
#   display   an X server (xvfb-run)
# `ctest -LE 'peer|realtime|display'` is then the quick deterministic run. A wait for a condition
# with a generous bound (a condition variable's wait with a predicate, test::eventually) ends as
# soon as the condition holds and is no wall-clock wait. A test can add labels of its own
# (LABELS); these are only added, never taken away.
set(VT_PEER_PATTERN "node_peer[.]h|NodePeer|[Ss]eeder|sdbus|dbus-daemon|DBusSession|mpv_create|libmpv|mpv_player|discord_peer|python3|espeak|VT_LIBRETRO_CORES")
set(VT_REALTIME_PATTERN "this_thread::sleep_|usleep|nanosleep|test::start_core|VT_STAGE_DIR[)]|steady_clock::now|system_clock::now|tryCompare|tryVerify|qWait|qSleep|QSignalSpy|QTimer|wait_for[(][^;]*[0-9]ms")
set(VT_DISPLAY_PATTERN "xvfb-run|have_display[(]")

# vt_file_kinds(out source): the kinds of one source file, from it and the headers of its own
# folder, of the test kits ("support/...", "session_rig.h") and of the platform's test doubles
# ("session_bus.h") that it includes.
function(vt_file_kinds out source)
  get_filename_component(dir ${source} DIRECTORY)
  set(files ${source})
  file(STRINGS ${source} includes REGEX "^#include \"")
  foreach(line ${includes})
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
    # An interface file is spelled from app/: its own folder's headers and the test kits count.
    set(spelled ${CMAKE_SOURCE_DIR}/app/${header})
    get_filename_component(spelled_dir ${spelled} DIRECTORY)
    if(EXISTS ${spelled} AND (spelled_dir STREQUAL dir OR header MATCHES "^testing/|/tests/"))
      list(APPEND files ${spelled})
      continue()
    endif()
    foreach(base ${dir} ${CMAKE_SOURCE_DIR}/core/tests ${CMAKE_SOURCE_DIR}/app/testing
                 ${CMAKE_SOURCE_DIR}/platform/fake)
      if(EXISTS ${base}/${header})
        list(APPEND files ${base}/${header})
        break()
      endif()
    endforeach()
  endforeach()
  set(kinds)
  foreach(file ${files})
    foreach(kind peer realtime display)
      string(TOUPPER ${kind} upper)
      file(STRINGS ${file} hit REGEX "${VT_${upper}_PATTERN}" LIMIT_COUNT 1)
      if(hit)
        list(APPEND kinds ${kind})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES kinds)
  set(${out} ${kinds} PARENT_SCOPE)
endfunction()

function(vt_test_kinds out)
  vt_source_files(sources ${ARGN})
  set(kinds)
  foreach(source ${sources})
    vt_file_kinds(file_kinds ${source})
    list(APPEND kinds ${file_kinds})
  endforeach()
  list(REMOVE_DUPLICATES kinds)
  set(${out} ${kinds} PARENT_SCOPE)
endfunction()

# vt_suite_labels(name labels sources...): the script, written beside the test list, that labels
# each test that gtest_discover_tests found in executable name by the file that defines its
# suite: that file's kinds, plus labels and the kinds of the files that define no suite (helpers,
# mains), which every test of the executable shares. A quick test beside a slow one in the same
# executable so stays in the quick run.
function(vt_suite_labels name labels)
  vt_source_files(sources ${ARGN})
  set(common ${labels})
  set(suites)
  foreach(source ${sources})
    vt_file_kinds(kinds ${source})
    file(STRINGS ${source} definitions REGEX "^TEST(_F)?[(][A-Za-z0-9_]+,")
    if(NOT definitions)
      list(APPEND common ${kinds})
      continue()
    endif()
    foreach(definition ${definitions})
      string(REGEX REPLACE "^TEST(_F)?[(]([A-Za-z0-9_]+),.*" "\\2" suite "${definition}")
      list(APPEND suites ${suite})
      list(APPEND suite_${suite} ${kinds})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES common)
  list(REMOVE_DUPLICATES suites)
  set(script "if(DEFINED ${name}_TESTS)\n")
  foreach(suite ${suites})
    list(REMOVE_DUPLICATES suite_${suite})
    string(APPEND script "  set(vt_labels_${name}_${suite} \"${suite_${suite}}\")\n")
  endforeach()
  string(APPEND script
    "  foreach(vt_test IN LISTS ${name}_TESTS)\n"
    "    string(REGEX REPLACE \"[.].*\" \"\" vt_suite \"\${vt_test}\")\n"
    "    set(vt_labels ${common} \${vt_labels_${name}_\${vt_suite}})\n"
    "    list(REMOVE_DUPLICATES vt_labels)\n"
    "    if(vt_labels)\n"
    "      set_tests_properties(\"\${vt_test}\" PROPERTIES LABELS \"\${vt_labels}\")\n"
    "    endif()\n"
    "  endforeach()\n"
    "endif()\n")
  set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  file(WRITE ${labels_file} "${script}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
endfunction()

# vt_label_tests(): gives every test that add_test made in the calling folder the labels of
# vt_test_kinds, from the sources of the executable of the same name, plus peer for a test that
# needs the add-on peer's fixture. vt_test and vt_core_area run it at the end of their folder.
function(vt_label_tests)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test ${tests})
    set(kinds)
    if(TARGET ${test})
      get_target_property(sources ${test} SOURCES)
      vt_test_kinds(kinds ${sources})
    endif()
    # The add-on peer's fixture, and the set-up that installs its packages with npm.
    get_test_property(${test} FIXTURES_REQUIRED fixtures)
    get_test_property(${test} FIXTURES_SETUP setups)
    if(fixtures MATCHES "addon_peer" OR setups MATCHES "addon_peer")
      list(APPEND kinds peer)
    endif()
    # A test on Qt's xcb platform runs under xvfb-run.
    get_test_property(${test} ENVIRONMENT environment)
    if(environment MATCHES "QT_QPA_PLATFORM=xcb")
      list(APPEND kinds display)
    endif()
    list(REMOVE_DUPLICATES kinds)
    if(kinds)
      set_property(TEST ${test} APPEND PROPERTY LABELS ${kinds})
    endif()
  endforeach()
endfunction()

# vt_label_tests_at_end(): runs vt_label_tests once when the calling folder's CMakeLists.txt ends.
function(vt_label_tests_at_end)
  get_property(deferred DIRECTORY PROPERTY VT_LABELS_DEFERRED)
  if(NOT deferred)
    set_property(DIRECTORY PROPERTY VT_LABELS_DEFERRED ON)
    cmake_language(DEFER CALL vt_label_tests)
  endif()
endfunction()

# vt_test(name sources... LIBS libs...): one GoogleTest executable registered with CTest.
# Tests find the program folder through VT_STAGE_DIR and the test sources through VT_SOURCE_DIR
# (see vt_tree_paths).
function(vt_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main vt_warnings ${T_LIBS})
  vt_label_tests_at_end()
  vt_tree_paths(${T_UNPARSED_ARGUMENTS})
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
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${props})
  # The labels go on after discovery, from a file ctest reads after the discovered list
  # (${name}_TESTS): gtest_discover_tests would split a list of labels into properties.
  vt_suite_labels(${name} "${T_LABELS}" ${T_UNPARSED_ARGUMENTS})
endfunction()

# Test code (the test executables, their kits and fakes) is compiled with -Og in RelWithDebInfo:
# the tests spend their time waiting on peers and sockets, not in their own code, and -O2's
# inlining of gtest, Asio and JSON templates cost about a third of every test object. The
# product's libraries and programs, which the tests link, keep -O2; line tables stay (-g1), so a
# test's crash still names file and line. A target is test code when its folder is a tests or
# testing folder or when it links a test framework or kit; bench/ and the fuzz targets keep their
# own flags.
set(VANTREL_TEST_OPTIMIZE "-Og" CACHE STRING "The test code's optimisation in RelWithDebInfo builds")
set(VT_TEST_CODE_OPTIONS $<$<CONFIG:RelWithDebInfo>:${VANTREL_TEST_OPTIMIZE}>)
include(${CMAKE_CURRENT_LIST_DIR}/unity_alone.cmake)
set(VANTREL_TEST_UNITY_BATCH 8 CACHE STRING "Test sources compiled together in one unit (0: each alone)")
set(VT_TEST_CODE_LIBS GTest::gtest GTest::gtest_main GTest::gmock vt_core_test_support
    vt_app_testing Qt6::Test Qt6::QuickTest vt_test_tree)

function(vt_is_test_code out target)
  set(${out} OFF PARENT_SCOPE)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$"
     OR target MATCHES "^fuzz_")
    return()
  endif()
  get_target_property(dir ${target} SOURCE_DIR)
  file(RELATIVE_PATH dir ${CMAKE_SOURCE_DIR} ${dir})
  if(dir MATCHES "^(bench|fuzz)(/|$)")
    return()
  endif()
  if(dir MATCHES "(^|/)(tests|testing)(/|$)")
    set(${out} ON PARENT_SCOPE)
    return()
  endif()
  get_target_property(libs ${target} LINK_LIBRARIES)
  foreach(lib ${VT_TEST_CODE_LIBS})
    if(lib IN_LIST libs)
      set(${out} ON PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# vt_unity(target batch_size): the target's files compiled batch_size at a time, one unit a batch,
# so that the templates all of them use (gtest, Asio, JSON) are instantiated and optimised once a
# batch rather than once a file. A file's batch comes from its place in the target's list, so a
# file that compiles alone (cmake/unity_alone.cmake) moves no other file. The unit includes its
# files by their path from the unit's folder: an absolute path would differ between two clones
# and miss the shared compiler cache. Files that compile alone anyway: those of more than one
# target, with options of their own, outside the source tree, generated, and those moc reads
# (Q_OBJECT, an included .moc), which moc has to see as sources. Only test executables are made of
# units: in a product library a file-local function named like a neighbour's would compile and
# quietly overload it, and a neighbour's include would hide a missing one. Configure with
# -DVANTREL_TEST_UNITY_BATCH=0 to compile every test file alone too, and so check that each
# includes what it uses (`make test VANTREL_CHECK_INCLUDES=1`, the weekly CI build).
function(vt_unity target batch_size)
  vt_target_source_paths(sources ${target})
  get_target_property(bin ${target} BINARY_DIR)
  get_property(shared GLOBAL PROPERTY VT_UNITY_SHARED)
  set(unity_dir ${bin}/vt_unity)
  set(index 0)
  set(batches)
  foreach(source ${sources})
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    math(EXPR batch "${index} / ${batch_size}")
    math(EXPR index "${index} + 1")
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
    cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${source} generated)
    if(generated OR relative MATCHES "^[.][.]/" OR relative IN_LIST VT_UNITY_ALONE
       OR source IN_LIST shared OR NOT EXISTS ${source})
      continue()
    endif()
    set(own)
    foreach(property COMPILE_OPTIONS COMPILE_FLAGS SKIP_PRECOMPILE_HEADERS
                     SKIP_UNITY_BUILD_INCLUSION HEADER_FILE_ONLY)
      get_source_file_property(value ${source} TARGET_DIRECTORY ${target} ${property})
      if(value)
        set(own ON)
      endif()
    endforeach()
    file(STRINGS ${source} moc REGEX "Q_OBJECT|Q_GADGET|[.]moc\"" LIMIT_COUNT 1)
    if(own OR moc)
      continue()
    endif()
    list(APPEND batch_${batch} ${source})
    list(APPEND batches ${batch})
  endforeach()
  list(REMOVE_DUPLICATES batches)
  foreach(batch ${batches})
    list(LENGTH batch_${batch} count)
    if(count LESS 2)
      continue()
    endif()
    set(unit ${unity_dir}/${target}_${batch}.cpp)
    set(text "// Files of ${target} compiled as one unit (vt_unity in cmake/VantrelBuild.cmake).\n")
    set(definitions)
    set(includes)
    foreach(source ${batch_${batch}})
      file(RELATIVE_PATH path ${unity_dir} ${source})
      string(APPEND text "#include \"${path}\"\n")
      get_source_file_property(value ${source} TARGET_DIRECTORY ${target} COMPILE_DEFINITIONS)
      if(value)
        list(APPEND definitions ${value})
      endif()
      get_source_file_property(value ${source} TARGET_DIRECTORY ${target} INCLUDE_DIRECTORIES)
      if(value)
        list(APPEND includes ${value})
      endif()
    endforeach()
    set(old)
    if(EXISTS ${unit})
      file(READ ${unit} old)
    endif()
    if(NOT old STREQUAL text)
      file(WRITE ${unit} "${text}")
    endif()
    set_source_files_properties(${batch_${batch}} TARGET_DIRECTORY ${target}
                                PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(${target} PRIVATE ${unit})
    # GCC takes a file that is included for a header and warns of each type that a coroutine
    # frame or a member takes from the file's anonymous namespace, which a header shared between
    # units would have to fear; a unit's files are included once, by that unit alone.
    set_source_files_properties(${unit} TARGET_DIRECTORY ${target} PROPERTIES
                                COMPILE_OPTIONS $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    list(REMOVE_DUPLICATES definitions)
    list(REMOVE_DUPLICATES includes)
    if(definitions)
      set_source_files_properties(${unit} TARGET_DIRECTORY ${target}
                                  PROPERTIES COMPILE_DEFINITIONS "${definitions}")
    endif()
    if(includes)
      set_source_files_properties(${unit} TARGET_DIRECTORY ${target}
                                  PROPERTIES INCLUDE_DIRECTORIES "${includes}")
    endif()
  endforeach()
endfunction()

# vt_target_source_paths(out target): the target's sources as absolute, normal paths, in order
# (generator expressions left out; files not made yet kept).
function(vt_target_source_paths out target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(paths)
  foreach(source ${sources})
    if(source MATCHES "^\\$<")
      continue()
    endif()
    if(NOT IS_ABSOLUTE ${source})
      set(source ${dir}/${source})
    endif()
    cmake_path(NORMAL_PATH source)
    list(APPEND paths ${source})
  endforeach()
  set(${out} ${paths} PARENT_SCOPE)
endfunction()

# vt_compiled_targets(out dir): every target in dir and the folders below it that compiles files.
function(vt_compiled_targets out dir)
  set(found)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    vt_compiled_targets(below ${subdir})
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# vt_test_code(): the test code's own settings, once every folder has made its targets.
function(vt_test_code)
  vt_compiled_targets(compiled ${CMAKE_SOURCE_DIR})
  set(targets)
  foreach(target ${compiled})
    vt_is_test_code(test_code ${target})
    if(test_code)
      list(APPEND targets ${target})
    endif()
  endforeach()
  # A file compiled into two targets can't be folded into a unit of either: a unit marks its
  # files header-only in their folder, which every target of that folder sees (a fuzz program
  # beside its replay test, say).
  set(seen)
  set(shared)
  foreach(target ${compiled})
    vt_target_source_paths(own ${target})
    list(REMOVE_DUPLICATES own)
    foreach(source ${own})
      if(source IN_LIST seen)
        list(APPEND shared ${source})
      endif()
    endforeach()
    list(APPEND seen ${own})
  endforeach()
  set_property(GLOBAL PROPERTY VT_UNITY_SHARED ${shared})
  foreach(target ${targets})
    target_compile_options(${target} PRIVATE ${VT_TEST_CODE_OPTIONS})
    # Only executables: a test kit's archive would bring all of a unit into every executable
    # that needs one of its files.
    get_target_property(type ${target} TYPE)
    if(VANTREL_TEST_UNITY_BATCH GREATER 1 AND type STREQUAL "EXECUTABLE")
      vt_unity(${target} ${VANTREL_TEST_UNITY_BATCH})
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY VT_TEST_CODE_TARGETS ${targets})
endfunction()
