# The library tab: saved titles by kind, with an inline search.
vt_app_sources(SOURCES
  library_model.h library_model.cpp
  QML
  LibraryScreen.qml)
vt_app_test(app_library_test tests/library_model_test.cpp GUI_MAIN)
