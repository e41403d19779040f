# The stores' sign-in: the Stores page (a card per store, the install folder), the web sign-in
# of Epic Games, GOG and Amazon Games in the embedded browser, and the Steam sign-in dialog.
vt_app_sources(SOURCES
  pc_stores_routes.h pc_stores_routes.cpp
  login_addresses.h login_addresses.cpp
  page_nav.h page_nav.cpp
  login_view.h login_view.cpp
  pc_login_model.h pc_login_model.cpp
  steam_login_model.h steam_login_model.cpp
  pc_stores_model.h pc_stores_model.cpp
  QML
  PcStoresScreen.qml
  PcStoreCard.qml
  PcLoginScreen.qml
  PcLoginWebView.qml
  SteamLoginDialog.qml)
vt_app_test(app_pc_signin_test tests/login_addresses_test.cpp tests/pc_login_model_test.cpp
  tests/steam_login_model_test.cpp tests/pc_stores_model_test.cpp tests/page_nav_test.cpp GUI_MAIN)

# The web sign-in in the real web view against a fake sign-in site in Python on 127.0.0.1,
# under Xvfb with software GL.
find_package(Qt6 6.4 REQUIRED COMPONENTS WebEngineQuick)
vt_app_quick_test(pc_signin_web_test MAIN tests/web/signin_web_main.cpp QML tests/web XCB
  DEFINITIONS VT_SIGNIN_SITE="${CMAKE_CURRENT_LIST_DIR}/tests/web/fake_signin_site.py"
  LIBS vt_app_testing Qt6::WebEngineQuick TIMEOUT 240)
vt_sanitizer_env(pc_signin_web_test "ASAN_OPTIONS=new_delete_type_mismatch=0")

# The Stores page and the Steam dialog under Qt Quick Test with the fake core, by keys.
vt_app_quick_test(pc_signin_quick_test MAIN tests/signin_quick/signin_quick_main.cpp
  QML tests/signin_quick)

# The sign-in on the real core with the fake store tools and the fake sign-in site, by keys,
# under an X server of its own.
vt_app_display_test(app_pc_signin_core_test SOURCES tests/signin_core_test.cpp
  DEFINITIONS VT_SIGNIN_SITE="${CMAKE_CURRENT_LIST_DIR}/tests/web/fake_signin_site.py"
  LIBS vt_core_pcgames Qt6::WebEngineQuick TIMEOUT 300)
