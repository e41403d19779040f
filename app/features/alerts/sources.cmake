# Episode alerts and the desktop notifier they show through.
vt_app_sources(SOURCES
  episode_alerts.h episode_alerts.cpp
  desktop_notifier.h desktop_notifier.cpp)
vt_app_test(app_alerts_test tests/episode_alerts_test.cpp GUI_MAIN)

# The alerts on the real core: the episodes peer and the Trakt fake feed its calendar, dunst on a
# private session bus under Xvfb shows the notification.
add_executable(app_alerts_core_test ${CMAKE_CURRENT_LIST_DIR}/tests/alerts_core_test.cpp
  $<TARGET_OBJECTS:vt_app_gui_main>)
set_target_properties(app_alerts_core_test PROPERTIES AUTOMOC ON)
target_link_libraries(app_alerts_core_test PRIVATE GTest::gtest vt_warnings vt_app_testing
  vt_core_test_support vt_core_http Qt6::DBus)
vt_test_definitions(app_alerts_core_test VT_STAGE_DIR="${VT_STAGE_DIR}"
  VT_EPISODES_PEER_SCRIPT="${CMAKE_BINARY_DIR}/peers/addon/episodes_addon.js")
add_dependencies(app_alerts_core_test vantrel_core)
add_test(NAME app_alerts_core_test
  COMMAND xvfb-run -a -s "-screen 0 1280x720x24" $<TARGET_FILE:app_alerts_core_test>)
set_tests_properties(app_alerts_core_test PROPERTIES FIXTURES_REQUIRED addon_peer TIMEOUT 240
  LABELS realtime
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
