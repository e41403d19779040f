# The interface's one path to the core library, and the readers of the JSON it sends.
vt_app_sources(SOURCES
  core_link.h
  core_bridge.h core_bridge.cpp
  qt_links.h qt_links.cpp
  coreimage.h coreimage.cpp
  json_read.h json_read.cpp)
vt_app_test(app_bridge_test tests/core_bridge_test.cpp tests/names_test.cpp tests/qt_clock_test.cpp)
vt_app_test(app_coreimage_test tests/coreimage_test.cpp)
