# Starting a downloaded installer with the desktop's handler (xdg-open).
target_sources(vt_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/linux/installer.cpp)
