#pragma once
// LiveViews: where a live session's picture shows. The full view while the route is on top of
// the stack; the mini view in the live tab's header once the route is in the live mini slot;
// the one picture item moving between them (player::MovablePicture); and the window's full
// screen, given back as the session found it when the video goes small or the session ends.
// Made and owned by a LiveSession, whose life it shares.
//
// QML: session.views.mini, session.views.attachSurface(item) moves the picture into the view
// that shows now; exitMini, closeMini and leave are the views' own actions.

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QQuickItem;

namespace vt::player {
class MovablePicture;
}

namespace vt::livetv {

class LiveSession;

class LiveViews : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The views belong to a session.")
    Q_PROPERTY(bool mini READ mini NOTIFY miniChanged)
    Q_PROPERTY(bool miniActive READ miniActive WRITE setMiniActive NOTIFY miniChanged)

  public:
    explicit LiveViews(LiveSession& session);

    // What the session tells the views.
    void started();
    void closed();

    void toMini();
    // The error view's Back, the mini view's activation and its close button.
    Q_INVOKABLE void leave();
    Q_INVOKABLE void exitMini();
    Q_INVOKABLE void closeMini();
    // Moves the one picture item into container, filling it (made on first use).
    Q_INVOKABLE void attachSurface(QQuickItem* container);
    // The picture kept, hidden, in its window while one view gives way to the other.
    void parkSurface();
    // The window's fullscreen as the session found it, taken at its first use.
    bool startedFullscreen();
    bool fullscreenChanged();
    // The full view is the top route's and not in the mini player.
    bool onTop() const;
    bool atTop() const;

    bool mini() const;
    bool miniActive() const { return miniActive_; }
    void setMiniActive(bool active);

  signals:
    void miniChanged();
    // The full view's focus node should take the focus (after the list closed, a channel was
    // picked or the route came back from the mini view).
    void focusRequested();

  private:
    void slotChanged();
    void restoreFullscreen();

    LiveSession& s_;
    player::MovablePicture* picture_;
    std::optional<bool> startedFullscreen_;
    bool miniActive_ = false;
};

} // namespace vt::livetv
