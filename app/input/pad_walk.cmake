# Every screen with a game pad alone, on the real core in build/stage under an X server of its
# own: SDL2's virtual game controller read by the core's pad thread, an add-on peer under node
# streaming an ffmpeg clip, every web address on loopback; a PNG a screen under build/test-screens/.
pkg_check_modules(VT_PAD_WALK_SDL2 REQUIRED IMPORTED_TARGET sdl2)
set(vt_pad_walk_peer ${CMAKE_BINARY_DIR}/peers/addon/pad_walk_server.js)
configure_file(${CMAKE_CURRENT_LIST_DIR}/tests/peer/server.js ${vt_pad_walk_peer} COPYONLY)
add_executable(app_pad_walk_core_test ${CMAKE_CURRENT_LIST_DIR}/tests/pad_walk_core_test.cpp)
set_target_properties(app_pad_walk_core_test PROPERTIES AUTOMOC ON)
target_include_directories(app_pad_walk_core_test PRIVATE ${CMAKE_SOURCE_DIR}/platform/fake)
target_link_libraries(app_pad_walk_core_test PRIVATE GTest::gtest vt_warnings vt_app_testing
  vt_core_test_support vt_core_http PkgConfig::VT_PAD_WALK_SDL2)
vt_test_definitions(app_pad_walk_core_test VT_STAGE_DIR="${VT_STAGE_DIR}"
  VT_DATA_DIR="${VT_DATA_DIR}" VT_BINARY_DIR="${CMAKE_BINARY_DIR}" VT_PAD_PEER="${vt_pad_walk_peer}"
  VT_UINPUT_DEVICES="${CMAKE_CURRENT_LIST_DIR}/tests/uinput_devices.py")
add_dependencies(app_pad_walk_core_test vantrel_core appplugin)
add_test(NAME app_pad_walk_core_test
  COMMAND xvfb-run -a -s "-screen 0 1280x720x24" $<TARGET_FILE:app_pad_walk_core_test>)
set_tests_properties(app_pad_walk_core_test PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED addon_peer
  LABELS "display;peer" ENVIRONMENT "QT_QPA_PLATFORM=xcb;LIBGL_ALWAYS_SOFTWARE=1")
