# The update prompt, its notes and the update section.
vt_app_sources(SOURCES
  update_model.h update_model.cpp
  QML
  UpdatePrompt.qml
  UpdateNotes.qml
  UpdatesPanel.qml)
vt_app_test(app_updates_test tests/update_model_test.cpp GUI_MAIN)
