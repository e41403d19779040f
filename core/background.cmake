# The background task and state publishing, the ambient settings, the integrations row, and the
# start-up's upcoming-episodes seed. The task and its hooks need CoreApp, so they build into
# vt_core_app; the rest is a library of its own.

add_library(vt_core_background STATIC
  ${CMAKE_CURRENT_LIST_DIR}/src/episodes_cache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/finished_series.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/integrations.cpp)
target_link_libraries(vt_core_background PUBLIC vt_core_base vt_core_stores PRIVATE vt_warnings)
set_property(GLOBAL APPEND PROPERTY VT_CORE_AREAS vt_core_background)

list(APPEND VT_CORE_APP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/ambient.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/background.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/background_hooks.cpp)

vt_test(background_test
  ${CMAKE_CURRENT_LIST_DIR}/tests/background_task_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/background_settings_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/background_episodes_test.cpp
  LIBS vt_core_app)
