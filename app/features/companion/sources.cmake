# The phone companion: its state as the interface keeps it (the settings' Remotes page shows
# it), the mirror of the screen in front for the connected phones, their input, and the
# pairing code's dialog.
vt_app_sources(SOURCES
  companion.h companion.cpp
  mirror.h mirror.cpp
  quick_screen.h quick_screen.cpp screen_walk.cpp
  program_pages.h program_pages.cpp
  QML
  CompanionPairing.qml
  CompanionPinDialog.qml)
vt_app_test(app_companion_test tests/companion_test.cpp tests/mirror_test.cpp GUI_MAIN)

# The walk on fixture trees and on the real settings pages, the phone's input and the pairing
# dialog under Qt Quick Test with the fake core; PNGs under build/test-screens/.
vt_app_quick_test(companion_quick_test MAIN tests/quick/companion_quick_main.cpp QML tests/quick)

# End to end: the real core in build/stage with the companion's service on a free port, the
# interface's root in this process, and python3-websockets phones.
add_executable(app_companion_core_test ${CMAKE_CURRENT_LIST_DIR}/tests/companion_core_test.cpp)
set_target_properties(app_companion_core_test PROPERTIES AUTOMOC ON)
target_link_libraries(app_companion_core_test PRIVATE GTest::gtest vt_warnings vt_app_testing
  vt_core_test_support vt_core_http Qt6::Quick)
vt_test_definitions(app_companion_core_test VT_STAGE_DIR="${VT_STAGE_DIR}"
  VT_DATA_DIR="${VT_DATA_DIR}" VT_BINARY_DIR="${CMAKE_BINARY_DIR}"
  VT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(app_companion_core_test vantrel_core appplugin)
add_test(NAME app_companion_core_test COMMAND app_companion_core_test)
set_tests_properties(app_companion_core_test PROPERTIES TIMEOUT 240
  ENVIRONMENT "${VT_QUICK_TEST_ENV}")
vt_label_tests_at_end()
