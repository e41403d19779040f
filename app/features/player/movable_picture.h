#pragma once
// MovablePicture: one picture item of a media player that moves between the views showing it
// (a full view and a mini view), so the player keeps its one render context: libmpv draws
// into one context per player, and the item keeps it while it stays in the window. Part of
// the player kit; the live player's session owns one.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QQuickItem;

namespace vt::player {

class MovablePicture : public QObject {
    Q_OBJECT

  public:
    // name: the item's object name; source: what it draws from (MediaPlayer::surfaceSource).
    MovablePicture(QString name, QObject* parent);
    ~MovablePicture() override;

    // Moves the item into container, filling it (made on first use from source). A container
    // not yet in a window takes it once it is.
    void attach(QQuickItem* container, QObject* source);
    // The view that holds the item is about to go: the item waits, hidden, in its window.
    void park();
    // The item goes for good.
    void release();

  private:
    QString name_;
    QPointer<QQuickItem> item_;
    QList<QMetaObject::Connection> fit_;
};

} // namespace vt::player
