#pragma once
// What remote input needs from the rest of the interface, passed in so that tests can drive
// each side alone: time and frames, the core, the shell (root, navigation, screensaver) and
// the focus. The interface's own implementations are in shell/input_adapters.cpp; the core
// and the clock are the bridge's (core_link.h).

#include "bridge/core_link.h"
#include "frame/route_kind.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <functional>
#include <tl/expected.hpp>

class QObject;

namespace vt::input {

enum class Direction { up, down, left, right };

using bridge::CoreLink;
using bridge::InputClock;

// The top of the route stack as input needs to know it.
struct TopRoute {
    RouteKind::Kind kind = RouteKind::main;
    QString section; // for a games route: "retro" or "windows"
};

class ShellLink {
  public:
    virtual ~ShellLink() = default;
    virtual void goBack() = 0;
    // True when the focus was lost or on a hidden page and has been put back.
    virtual bool recoverFocus() = 0;
    virtual void closeAllPopups() = 0;
    // True when the current tab's top-menu button took the focus.
    virtual bool focusTopMenu() = 0;
    virtual bool topMenuFocused() const = 0;
    virtual void toggleFullscreen() = 0;
    // A popup or dialog is open over the pages.
    virtual bool canPop() const = 0;
    virtual bool navigatorMounted() const = 0;
    virtual TopRoute topRoute() const = 0;
    virtual QString tab() const = 0;
    virtual void resetTab(const QString& tab) = 0;

    // The screensaver.
    virtual void interacted() = 0;
    virtual bool ambientShowing() const = 0;
    virtual void dismissAmbient() = 0;
    virtual bool ambientSwallows(int key) = 0;

    virtual void openTextKeyboard(QObject* box) = 0;
};

// The focused text box, when one has the focus.
struct TextBoxState {
    QObject* box = nullptr;
    bool multiLine = false;
    int selectionStart = 0;
    int selectionEnd = 0;
    int length = 0;
};

class FocusLink {
  public:
    virtual ~FocusLink() = default;
    virtual bool hasFocus() const = 0;
    // An opaque identity of the focused control (0 for none).
    virtual quintptr focusedId() const = 0;
    // A screen's own directional action or the directional traversal, skipping text boxes;
    // true when the focus moved (a screen's action counts as moved).
    virtual bool moveDirectional(Direction direction) = 0;
    virtual bool activate() = 0;
    virtual bool secondaryActivate() = 0;
    virtual TextBoxState focusedTextBox() const = 0;
    virtual void leaveTextBox() = 0;
    // A screen that types (search, a library's search, the keyboard dialog) sees the keys of the
    // control inside it that has the focus before that control does: true when it took the key.
    // Never while a text box has the focus, which types for itself.
    virtual bool offerTypedKey(int key, const QString& text, int modifiers) = 0;
    // Scrolls the nearest area around the focused control along an axis by a number of
    // logical pixels, clamped to its extent; false when there is no such area.
    virtual bool scrollBy(Qt::Orientation axis, double pixels) = 0;
    virtual QString describe() const = 0;
};

} // namespace vt::input
