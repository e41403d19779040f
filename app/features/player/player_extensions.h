#pragma once
// PlayerExtensions: the controls other features add beside the player screen (casting, the
// watch party) without the player knowing them, one registry per env (PlayerExtensions::of;
// QML's is the program's). The shell, which knows every feature, adds the program's at
// start-up, in the order the screen makes them. The screen makes each control over its whole
// area and hands it whichever of `session` (its PlaybackSession), `dialogs` (its dialog host),
// `focusNode` (the screen, which takes the focus back) and `route` (its route) it declares.
//
// QML: PlayerExtensions.controls, the controls' addresses in order (PlayerExtensionLayer.qml).

#include <QList>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace vt {
struct FeatureEnv; // frame/feature_env.h
}

namespace vt::player {

class PlayerExtensions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QList<QUrl> controls READ controls NOTIFY controlsChanged)

  public:
    // No default constructor: QML would make a second registry with it instead of create().
    explicit PlayerExtensions(QObject* parent) : QObject(parent) {}
    static PlayerExtensions& of(FeatureEnv& env);
    static PlayerExtensions* create(QQmlEngine*, QJSEngine*);

    // A control by its file relative to app/ ("features/cast/PlayerCastControl.qml"), as the
    // screen table names screens; a file added before stays where it was.
    void add(const char* control);
    QList<QUrl> controls() const { return controls_; }

  signals:
    void controlsChanged();

  private:
    QList<QUrl> controls_;
};

} // namespace vt::player
