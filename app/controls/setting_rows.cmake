# The one settings row system: a page as rows by type (SettingRows) and the delegates that draw
# them, used by the Settings pages and the retro settings alike.
vt_app_sources(SOURCES
  setting_rows.h setting_rows.cpp
  QML
  SettingRowList.qml
  SettingPageHeader.qml
  SettingSwitchRow.qml
  SettingValueRow.qml
  SettingCard.qml
  SettingPicker.qml)
vt_app_test(app_controls_test tests/setting_rows_test.cpp)
