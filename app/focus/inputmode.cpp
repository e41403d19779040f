/*
 * Holds one shared object of three input flags for C++ and QML; its setters emit the same
 * changed() signal, which doesn't tell which flag moved.
 */
#include "focus/inputmode.h"

#include <QCoreApplication>
#include <QJSEngine>

InputMode* InputMode::instance() {
    static InputMode* mode = new InputMode(QCoreApplication::instance());
    return mode;
}

InputMode* InputMode::create(QQmlEngine*, QJSEngine*) {
    InputMode* m = instance();
    // Without this the QML engine could delete the object while instance() still hands out its
    // pointer.
    QJSEngine::setObjectOwnership(m, QJSEngine::CppOwnership);
    return m;
}

void InputMode::setRemoteInUse(bool on) {
    if (on == remote_) return;
    remote_ = on;
    emit changed();
}

void InputMode::setWheelActive(bool on) {
    if (on == wheel_) return;
    wheel_ = on;
    emit changed();
}

void InputMode::setPointerResting(bool on) {
    if (on == resting_) return;
    resting_ = on;
    emit changed();
}
