# The PC games section: the state of every signed-in store as the interface reads it and the
# texts its screens word it with.
vt_app_sources(SOURCES
  pc_data.h pc_data.cpp
  pc_games_store.h pc_games_store.cpp)
vt_app_test(app_pcgames_test tests/pc_data_test.cpp GUI_MAIN)

# The stores' sign-in screens.
include(${CMAKE_CURRENT_LIST_DIR}/signin.cmake)
