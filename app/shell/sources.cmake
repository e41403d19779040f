# The interface's shell: start-up and the window, navigation and routes, the screen table,
# the application root with its page stack, the main screen and its top menu, and the
# wiring that joins input and the features to the rest of the interface.
vt_app_sources(SOURCES
  launch_options.h launch_options.cpp
  monitors.h monitors.cpp
  program_displays.h program_displays.cpp
  qml_enums.h qml_enums.cpp
  routes.h
  nav.h nav.cpp
  screens.h screens.cpp
  page_stack_model.h page_stack_model.cpp
  main_screen.h main_screen.cpp
  shell.h shell.cpp
  couch_keys.h couch_keys.cpp
  startup.h startup.cpp
  input_adapters.h input_adapters.cpp
  feature_root.h feature_root.cpp
  input_wiring.h input_wiring.cpp
  companion_wiring.h companion_wiring.cpp
  input_qml.h
  QML
  Main.qml
  UiScale.qml
  AppRoot.qml
  MainScreen.qml
  HomeBackdrop.qml
  TabPlaceholder.qml
  TopMenu.qml
  TopTab.qml
  ProfileButton.qml
  ProfileTooltip.qml)
vt_app_test(app_shell_test tests/shell_start_test.cpp tests/shell_focus_test.cpp tests/nav_test.cpp
  tests/feature_root_test.cpp tests/couch_keys_test.cpp LIBS Qt6::Quick)
