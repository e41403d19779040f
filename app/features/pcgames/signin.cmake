# The stores' sign-in: the Stores page (a card per store, the install folder), the web sign-in
# of Epic Games, GOG and Amazon Games in the embedded browser, and the Steam sign-in dialog.
vt_app_sources(SOURCES
  pc_stores_routes.h pc_stores_routes.cpp
  login_addresses.h login_addresses.cpp
  login_view.h login_view.cpp
  pc_login_model.h pc_login_model.cpp
  steam_login_model.h steam_login_model.cpp
  QML
  PcLoginScreen.qml
  PcLoginWebView.qml
  SteamLoginDialog.qml)
vt_app_test(app_pc_signin_test tests/login_addresses_test.cpp tests/pc_login_model_test.cpp
  tests/steam_login_model_test.cpp GUI_MAIN)
