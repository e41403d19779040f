# Restart and shut down: logind over the system bus, `systemctl` as the fallback.
find_package(tl-expected REQUIRED)
find_package(sdbus-c++ REQUIRED)
target_sources(vt_platform PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/linux/power.cpp)
target_include_directories(vt_platform PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/fake)
target_link_libraries(vt_platform PUBLIC tl::expected PRIVATE SDBusCpp::sdbus-c++)
