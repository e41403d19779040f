# Casting: the device picker, the cast screen for a CastRoute and their view models, and the
# player's cast control (its view model and the picker beside the player screen).
vt_app_sources(SOURCES
  cast_route.h cast_route.cpp
  cast_screen_model.h cast_screen_model.cpp
  device_picker_model.h device_picker_model.cpp
  player_cast.h player_cast.cpp
  QML
  CastScreen.qml
  CastDevicePicker.qml
  PlayerCastControl.qml)
vt_app_test(app_cast_test tests/cast_model_test.cpp tests/player_cast_test.cpp GUI_MAIN)

# The picker and the screen under Qt Quick Test with the fake core scripting "cast" events; PNGs
# under build/test-screens/.
vt_app_quick_test(cast_quick_test MAIN tests/quick/cast_quick_main.cpp QML tests/quick)

# End to end: the real core in build/stage, the interface's root in this process, and the fake
# Cast receiver in Python (its ssl module) on 127.0.0.1.
add_executable(app_cast_core_test ${CMAKE_CURRENT_LIST_DIR}/tests/cast_core_test.cpp)
set_target_properties(app_cast_core_test PROPERTIES AUTOMOC ON)
target_link_libraries(app_cast_core_test PRIVATE GTest::gtest vt_warnings vt_app_testing
  vt_core_test_support vt_core_http Qt6::Quick Qt6::Test)
vt_test_definitions(app_cast_core_test VT_STAGE_DIR="${VT_STAGE_DIR}"
  VT_DATA_DIR="${VT_DATA_DIR}" VT_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(app_cast_core_test vantrel_core appplugin)
add_test(NAME app_cast_core_test COMMAND app_cast_core_test)
set_tests_properties(app_cast_core_test PROPERTIES TIMEOUT 180 LABELS peer
  ENVIRONMENT "${VT_QUICK_TEST_ENV}")
vt_label_tests_at_end()
