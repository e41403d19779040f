# The watch party: this PC's membership and its polling (WatchParty), the party dialog, the join
# dialog and the chat panel the player docks.
vt_app_sources(SOURCES
  watch_party.h watch_party.cpp
  QML
  PartyDialog.qml JoinPartyDialog.qml PartyChat.qml)
vt_app_test(app_party_test tests/watch_party_test.cpp GUI_MAIN)

# The dialogs and the chat under Qt Quick Test with the fake core, keys through the window;
# PNGs under build/test-screens/.
vt_app_quick_test(party_quick_test MAIN tests/quick/party_quick_main.cpp QML tests/quick)
