# The watch party: this PC's membership and its polling (WatchParty), the party dialog, the join
# dialog and the chat panel the player docks, and the player's part (the party control, the
# chat, following the host, the host's reports) beside the player screen.
vt_app_sources(SOURCES
  watch_party.h watch_party.cpp
  party_messages.h party_messages.cpp
  player_party.h player_party.cpp
  QML
  PartyDialog.qml JoinPartyDialog.qml PartyChat.qml PlayerPartyControl.qml)
vt_app_test(app_party_test tests/watch_party_test.cpp tests/player_party_test.cpp GUI_MAIN)

# The dialogs and the chat under Qt Quick Test with the fake core, keys through the window;
# PNGs under build/test-screens/.
vt_app_quick_test(party_quick_test MAIN tests/quick/party_quick_main.cpp QML tests/quick)

# End to end on real libmpv under an X server of its own: the real core in build/stage with
# PLENWICK_PARTY on the fake party server, the clips' add-on, and the player as guest and host.
add_executable(app_party_play_test ${CMAKE_CURRENT_LIST_DIR}/tests/party_play_test.cpp
  ${CMAKE_SOURCE_DIR}/core/src/http/endpoints.cpp)
target_include_directories(app_party_play_test PRIVATE ${CMAKE_SOURCE_DIR}/core/src)
set_target_properties(app_party_play_test PROPERTIES AUTOMOC ON)
target_link_libraries(app_party_play_test PRIVATE vt_app_testing GTest::gtest Qt6::Quick
  vt_core_test_support vt_warnings)
vt_test_definitions(app_party_play_test VT_DATA_DIR="${VT_DATA_DIR}"
  VT_BINARY_DIR="${CMAKE_BINARY_DIR}" VT_STAGE_DIR="${VT_STAGE_DIR}")
add_dependencies(app_party_play_test appplugin vantrel_core)
add_test(NAME app_party_play_test
  COMMAND xvfb-run -a -s "-screen 0 1280x720x24" $<TARGET_FILE:app_party_play_test>)
set_tests_properties(app_party_play_test PROPERTIES TIMEOUT 300 LABELS "display;realtime;peer"
  ENVIRONMENT "QT_QPA_PLATFORM=xcb;LIBGL_ALWAYS_SOFTWARE=1")
vt_label_tests_at_end()
