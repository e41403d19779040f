#pragma once
// Shared by the interface's C++ tests: one application object for the process, and a wait
// that runs the event loop until a condition holds.

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>

inline QGuiApplication& qtApp() {
    static int argc = 1;
    static char name[] = "app_test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        // A test's main may make its own, on the platform its environment names (xcb).
        if (auto* made = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return made;
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    return *app;
}

template <typename Cond> bool waitFor(Cond cond, int ms = 5000) {
    qtApp();
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}
