# Link scheme registration: an XDG desktop entry plus the default in mimeapps.list.
target_sources(vt_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/linux/protocol_xdg.cpp)
