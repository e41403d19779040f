# The phone companion's state as the interface keeps it (the settings' Remotes page shows it).
vt_app_sources(SOURCES companion.h companion.cpp)
vt_app_test(app_companion_test tests/companion_test.cpp GUI_MAIN)
