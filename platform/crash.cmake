# The crash log and dump written from the fatal-signal handlers.
find_package(tl-expected REQUIRED)
target_sources(vt_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/linux/crash.cpp ${CMAKE_CURRENT_LIST_DIR}/linux/crash_text.h)
target_link_libraries(vt_platform PUBLIC tl::expected PRIVATE ${CMAKE_DL_LIBS})
