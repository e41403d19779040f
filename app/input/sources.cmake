# Couch input: remote commands and the router, remote devices and notices, pad hints and
# the on-screen keyboard. input_env.h holds the ports it is given.
vt_app_sources(SOURCES
  input_env.h
  remote_command.h remote_command.cpp
  input_tables.h input_tables.cpp
  bindings.h remote_table.h
  remote_input.h remote_input.cpp remote_devices.cpp
  remote_device.h remote_device.cpp
  text_keyboard.h text_keyboard.cpp
  web_links.h web_links.cpp
  endpoint.h endpoint.cpp
  QML
  TextKeyboard.qml
  TextKeyboardKey.qml
  RemoteNotice.qml
  PadHints.qml
  PadGlyph.qml
  HidePointer.qml
  InputOverlays.qml)
vt_app_test(app_input_test
  tests/remote_input_test.cpp tests/remote_devices_test.cpp tests/text_keyboard_test.cpp
  tests/web_links_test.cpp tests/endpoint_test.cpp tests/bindings_test.cpp GUI_MAIN)
include(${CMAKE_CURRENT_LIST_DIR}/pad_walk.cmake)
