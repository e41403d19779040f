# The calendar tab: the month grid of the library's releases, the day strip, and the export of
# the releases as an iCalendar file.
vt_app_sources(SOURCES
  month_grid.h month_grid.cpp
  calendar_model.h calendar_model.cpp
  ics_writer.h ics_writer.cpp
  save_picker.h save_picker.cpp
  export_model.h export_model.cpp
  QML
  CalendarScreen.qml
  MonthGrid.qml
  DayCell.qml
  PosterStack.qml
  DayStrip.qml
  EntryCard.qml
  ExportDialog.qml)
vt_app_test(app_calendar_test tests/calendar_model_test.cpp GUI_MAIN)
# The export's text read back by python3-icalendar, and the dialog's two actions.
vt_app_test(app_calendar_export_test tests/ics_writer_test.cpp tests/export_model_test.cpp GUI_MAIN)

# The tab under Qt Quick Test with the fake core; PNGs under build/test-screens/.
vt_app_quick_test(calendar_quick_test MAIN tests/quick/calendar_quick_main.cpp QML tests/quick)

# The tab on the real core under an X server of its own: the episodes add-on peer (its npm
# packages come with the add-on tests' fixture), the Trakt fake and an xdg-open stand-in.
# The add-on dates its episodes in UTC.
vt_app_display_test(app_calendar_core_test SOURCES tests/calendar_core_test.cpp
  DEFINITIONS VT_EPISODES_PEER_SCRIPT="${CMAKE_BINARY_DIR}/peers/addon/episodes_addon.js"
  FIXTURES addon_peer ENVIRONMENT TZ=UTC)
