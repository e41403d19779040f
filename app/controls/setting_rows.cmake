# The one settings row system: a page as rows by type (SettingRows) and the delegates that draw
# them, and the rule by which a rail of pages and its page share the keys (RailFocus), used by
# the Settings pages and the retro settings alike.
vt_app_sources(SOURCES
  setting_rows.h setting_rows.cpp
  rail_focus.h rail_focus.cpp
  QML
  SettingRowList.qml
  SettingPageHeader.qml
  SettingSwitchRow.qml
  SettingMarkRow.qml
  SettingValueRow.qml
  SettingCard.qml
  SettingPicker.qml)
vt_app_test(app_controls_test tests/setting_rows_test.cpp)
