#pragma once
// FocusLink over a Qt Quick window: the focused item, directional moves between the items
// that take the focus from the keyboard (FocusNav's rules), activation, text boxes and
// scrolling areas.

#include "focus/focus_follower.h"
#include "input/input_env.h"

#include <QPointer>
#include <functional>

class QQuickItem;
class QQuickWindow;

namespace vt::input {

class QuickFocus final : public FocusLink {
  public:
    // A screen's own directional action: given the focused item and a direction, true when
    // it took the move. Checked before the geometric traversal.
    using ScreenMover = std::function<bool(QQuickItem*, Direction)>;
    // Where a node sits for the log: "page", "covered page", "pop-up", … (the shell's pages).
    using Place = std::function<QString(QQuickItem*)>;

    explicit QuickFocus(QQuickWindow* window);
    void setWindow(QQuickWindow* window);
    // The window's focus rules (focus_follower.h), which follow the focus from here on.
    vt::focus::FocusFollower& follower() { return follower_; }
    void setScreenMover(ScreenMover mover) { screenMover_ = std::move(mover); }
    void setPlace(Place place) { place_ = std::move(place); }

    bool hasFocus() const override;
    quintptr focusedId() const override;
    // The screen's mover, then an enclosing part's `focusMover` (a settings rail), then the
    // traversal; a Down that finds no control below scrolls what lies below into view.
    bool moveDirectional(Direction direction) override;
    bool activate() override;
    bool secondaryActivate() override;
    TextBoxState focusedTextBox() const override;
    void leaveTextBox() override;
    // The nearest enclosing item that names a `typedKeys` object, whose onKey(key, text,
    // modifiers) answers whether it took the key; none past an open dialog's layer.
    bool offerTypedKey(int key, const QString& text, int modifiers) override;
    bool scrollBy(Qt::Orientation axis, double pixels) override;
    QString describe() const override;

  private:
    QQuickItem* focused() const;

    QPointer<QQuickWindow> window_;
    ScreenMover screenMover_;
    Place place_;
    vt::focus::FocusFollower follower_;
};

// The QML type name of an object, without the engine's generated suffix.
QString typeName(const QObject* object);

} // namespace vt::input
