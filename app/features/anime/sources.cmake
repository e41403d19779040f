# The anime tab: thirteen discover rows, or the discover feed once a filter is set.
vt_app_sources(SOURCES
  anime_model.h anime_model.cpp
  QML
  AnimeScreen.qml)
vt_app_test(app_anime_test tests/anime_model_test.cpp GUI_MAIN)
