# The interface shell: start-up and the window, the application root with page focus
# keeping, the main screen and its top menu. Included by app/CMakeLists.txt after the module.

set(VT_SHELL_CPP
  main/launch_options.h main/launch_options.cpp
  main/monitors.h main/monitors.cpp
  main/page_focus.h main/page_focus.cpp
  main/page_stack_model.h main/page_stack_model.cpp
  main/main_screen.h main/main_screen.cpp
  main/shell.h main/shell.cpp
  main/startup.h main/startup.cpp)
list(TRANSFORM VT_SHELL_CPP PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE vt_shell_paths)

target_sources(app PRIVATE ${vt_shell_paths})
target_include_directories(app PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/main)
qt_target_qml_sources(app QML_FILES
  ui/Main.qml
  ui/AppRoot.qml
  ui/MainScreen.qml
  ui/HomeBackdrop.qml
  ui/TabPlaceholder.qml
  ui/TopMenu.qml
  ui/TopTab.qml
  ui/ProfileButton.qml)

find_package(Qt6 6.4 REQUIRED COMPONENTS Test Quick)
vt_test(app_shell_test
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/shell_start_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/shell_focus_test.cpp
  LIBS app Qt6::Test Qt6::Quick)
