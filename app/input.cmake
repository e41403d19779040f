# Couch input and the shell pieces that react to the core: remote commands and the input
# router, the on-screen keyboard, device notices and pad hints, links and episode alerts,
# the profile menu and the update prompt. The logic is also built as vt_app_input so that
# its tests need neither the QML engine nor the rest of the module.

find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Qml Quick DBus Test)
find_package(tl-expected REQUIRED)

set(VT_INPUT_CPP
  input/remote_command.h input/remote_command.cpp
  input/input_env.h
  input/input_tables.h input/input_tables.cpp
  input/remote_input.h input/remote_input.cpp input/remote_status.cpp
  input/remote_device.h input/remote_device.cpp
  input/quick_focus.h input/quick_focus.cpp
  input/text_keyboard.h input/text_keyboard.cpp
  input/links.h input/links.cpp
  input/desktop_notifier.h input/desktop_notifier.cpp
  input/episode_alerts.h input/episode_alerts.cpp
  input/profile_menu.h input/profile_menu.cpp
  input/update_prompt.h input/update_prompt.cpp)
set(vt_app_dir ${CMAKE_CURRENT_LIST_DIR})
list(TRANSFORM VT_INPUT_CPP PREPEND ${vt_app_dir}/ OUTPUT_VARIABLE vt_input_paths)

add_library(vt_app_input STATIC ${vt_input_paths})
set_target_properties(vt_app_input PROPERTIES AUTOMOC ON)
target_include_directories(vt_app_input PUBLIC ${vt_app_dir}/input)
target_link_libraries(vt_app_input PUBLIC Qt6::Core Qt6::Gui Qt6::Qml Qt6::Quick Qt6::DBus tl::expected vt_platform
                      PRIVATE vt_warnings)

if(TARGET app)
  target_sources(app PRIVATE ${vt_input_paths}
    ${vt_app_dir}/input/input_qml.h
    ${vt_app_dir}/input/input_wiring.h ${vt_app_dir}/input/input_wiring.cpp
    ${vt_app_dir}/input/input_adapters.h ${vt_app_dir}/input/input_adapters.cpp)
  target_include_directories(app PRIVATE ${vt_app_dir}/input)
  target_link_libraries(app PUBLIC Qt6::DBus vt_platform)
  qt_target_qml_sources(app QML_FILES
    ui/input/TextKeyboard.qml
    ui/input/TextKeyboardKey.qml
    ui/input/RemoteNotice.qml
    ui/input/PadHints.qml
    ui/input/PadGlyph.qml
    ui/input/HidePointer.qml
    ui/input/ProfileMenu.qml
    ui/input/UpdatePrompt.qml
    ui/input/UpdateNotes.qml
    ui/input/UpdatesPanel.qml
    ui/input/InputOverlays.qml)
endif()

include(${vt_app_dir}/tests/input_tests.cmake OPTIONAL)
