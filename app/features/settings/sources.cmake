# The settings screen: the rail, the search over the settings and the pages. Each page's own
# files are listed in pages.cmake.
include(${CMAKE_CURRENT_LIST_DIR}/pages.cmake OPTIONAL)
