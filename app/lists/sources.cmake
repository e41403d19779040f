# The lists the features' models share: the keyed item model under the browse rows and grids,
# and titles as those rows and grids hold them.
vt_app_sources(SOURCES
  keyed_list.h keyed_list.cpp
  title_entries.h title_entries.cpp)
