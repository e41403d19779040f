# Colours, themes, text styles and the logo.
vt_app_sources(SOURCES
  palette.h palette.cpp
  textstyles.h textstyles.cpp
  logo.h logo.cpp
  themes.h themes.cpp
  QML
  VtText.qml
  BrandGradient.qml
  ThemedLogo.qml)
vt_app_test(app_theme_test tests/theme_test.cpp)
# The theme against the real core in build/stage (skipped when it isn't built).
vt_app_test(app_theme_core_test tests/theme_core_test.cpp LIBS vt_core_http)
add_dependencies(app_theme_core_test vantrel_core)
