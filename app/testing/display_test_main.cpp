// The main of the tests that draw on an X server (vt_app_display_test): the application is made
// before any test on the platform the environment names, xcb under xvfb-run, where qtApp() and
// the GUI main make it offscreen.
#include <QGuiApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
