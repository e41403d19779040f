# The start-up, the application record and the exports, on top of every area; then the
# shared library itself. Areas add themselves with set_property(GLOBAL APPEND PROPERTY VT_CORE_AREAS <lib>).

get_property(vt_core_areas GLOBAL PROPERTY VT_CORE_AREAS)

add_library(vt_core_app STATIC ${VT_CORE_APP_SOURCES})
target_link_libraries(vt_core_app PUBLIC ${vt_core_areas} vt_core_headers PRIVATE vt_warnings)

add_library(vantrel_core SHARED ${CMAKE_CURRENT_LIST_DIR}/src/exports.cpp)
target_link_libraries(vantrel_core PRIVATE vt_core_app vt_warnings)
# Header-only libraries (Boost.System) mark some symbols visible and unique; the version script
# keeps them inside, so the seven exports are all that leave the library.
target_link_options(vantrel_core PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined
  -Wl,--version-script=${CMAKE_CURRENT_LIST_DIR}/exports.map)
set_property(TARGET vantrel_core APPEND PROPERTY LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/exports.map)
set_target_properties(vantrel_core PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION 0)
vt_stage(vantrel_core)

vt_test(vt_frame_start_test ${CMAKE_CURRENT_LIST_DIR}/tests/frame_start_test.cpp LIBS vt_core_app)
