# The profile menu.
vt_app_sources(SOURCES
  profile_menu_model.h profile_menu_model.cpp
  QML
  ProfileMenu.qml)
vt_app_test(app_profiles_test tests/profile_menu_test.cpp GUI_MAIN LIBS vt_platform_fake)
