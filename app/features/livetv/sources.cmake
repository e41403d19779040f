# The live tab: the live TV model, the live routes and their player keys, the channel groups
# beside the guide grid, the programme dialog and the sources dialogs.
vt_app_sources(SOURCES
  live_tv.h live_tv.cpp
  live_route.h live_route.cpp
  live_keys.h live_keys.cpp
  guide_model.h guide_model.cpp
  live_screen_model.h live_screen_model.cpp
  sources_model.h sources_model.cpp
  QML
  LiveTvScreen.qml
  LiveGuide.qml
  LiveChannelRow.qml
  ProgramBlock.qml
  ProgramDialog.qml
  LiveWelcome.qml
  AddSourceForm.qml
  PlaylistsDialog.qml)
vt_app_test(app_livetv_model_test tests/live_tv_test.cpp tests/live_screen_test.cpp
  tests/guide_test.cpp tests/sources_test.cpp GUI_MAIN)

# The tab on the real core under an X server of its own, with a local provider's playlist,
# guide and logo; PNGs under build/test-screens/.
vt_app_display_test(app_livetv_core_test SOURCES tests/livetv_core_test.cpp)

# The tab under Qt Quick Test with the fake core: the keys through the welcome view, the groups,
# the header and the grid, and "Earlier" under the same rows.
vt_app_quick_test(livetv_quick_test MAIN tests/quick/livetv_quick_main.cpp QML tests/quick)
