#pragma once
// The screen benches' window, as the key benches walk it (key_walk.h): 1280×720, shown and
// active, followed by remote input as the program's window is, with one screen's QML made in
// it inside UiScale.
#include "shell/input_wiring.h"

#include <QByteArray>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>

#include <cstdio>

namespace vt::bench {

// The window at 1280×720, shown and asked to take the activation (a floor's window too).
inline void shownWindow(QQuickWindow& window) {
    window.resize(1280, 720);
    window.show();
    window.requestActivate();
}

// The window shown, and remote input listening and following it. The wiring.
inline vt::input::InputWiring& watchedWindow(QQuickWindow& window) {
    shownWindow(window);
    auto* wiring = vt::input::InputWiring::instance();
    wiring->startInput();
    wiring->watch(&window);
    return *wiring;
}

// screen, a QML item with its bindings ("RetroScreen { anchors.fill: parent }"), made inside a
// 1280×720 UiScale in the window's content; nothing, the error printed after the bench's name,
// when it doesn't load. The component lives as long as the engine.
inline QQuickItem* showScreen(QQmlEngine& engine, QQuickWindow& window, const char* screen,
                              const char* bench) {
    auto* component = new QQmlComponent(&engine, &engine);
    component->setData(QByteArray("import Vantrel\nUiScale { width: 1280; height: 720\n  ") +
                           screen + " }\n",
                       QUrl());
    auto* root = qobject_cast<QQuickItem*>(component->create());
    if (!root) {
        std::fprintf(stderr, "%s: %s\n", bench, qPrintable(component->errorString()));
        return nullptr;
    }
    root->setParentItem(window.contentItem());
    return root;
}

} // namespace vt::bench
