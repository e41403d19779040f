# Opening vantrel: links.
vt_app_sources(SOURCES
  links.h links.cpp)
vt_app_test(app_links_test tests/links_test.cpp GUI_MAIN)
