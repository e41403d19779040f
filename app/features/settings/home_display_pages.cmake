# The Home layout (with the collections panel), Display, Screensaver and About pages: their view
# models (on the interface's core link and clock) and their QML parts.
vt_app_sources(SOURCES
  home_settings_model.h home_settings_model.cpp
  collections_panel_model.h collections_panel_model.cpp
  display_settings_model.h display_settings_model.cpp
  misc_settings_model.h misc_settings_model.cpp
  QML
  HomeSettings.qml
  HomeRowLine.qml
  CollectionsPanel.qml
  RenameDialog.qml
  DisplaySettings.qml
  ThemeChip.qml
  ScreensaverSettings.qml
  AboutSettings.qml)
vt_app_test(app_settings_layout_test tests/home_settings_test.cpp tests/display_settings_test.cpp
  tests/misc_settings_test.cpp GUI_MAIN)

# The four pages under Qt Quick Test with the fake core; PNGs under build/test-screens/.
vt_app_quick_test(settings_layout_quick_test MAIN tests/layout/layout_quick_main.cpp
  QML tests/layout)
