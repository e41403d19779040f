# The frame every feature is given: its surroundings (FeatureEnv), the main screen's tabs and
# their pages by name, the route kinds and the base of every route, and the phone companion's
# state that the companion and the settings both draw on.
vt_app_sources(SOURCES
  feature_env.h feature_env.cpp feature_shared.h told.h
  companion_state.h companion_state.cpp
  app_tab.h
  tab_pages.h tab_pages.cpp
  route_kind.h route_registry.h route_registry.cpp
  app_route.h app_route.cpp
  screen_table.h screen_table.cpp)
