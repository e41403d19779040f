#pragma once
// RetroBanner: the pill over the retro home and library while something is up with a game, from
// the store's state, first match wins: an emulator or system files downloading ("downloading",
// no buttons), the last session's error with no game running ("error", OK dismisses it), or a
// game running ("running": Back to game pauses it, which shows its menu; Quit game ends it).
//
// QML: RetroScreenModel.banner: kind ("" when none), text, and the three actions.

#include "frame/feature_env.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace vt::games {

class RetroStore;

class RetroBanner : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString kind READ kind NOTIFY shownChanged)
    Q_PROPERTY(QString text READ text NOTIFY shownChanged)

  public:
    RetroBanner(FeatureEnv& env, RetroStore& store, QObject* parent = nullptr);

    QString kind() const;
    QString text() const;

    Q_INVOKABLE void dismissError();
    Q_INVOKABLE void backToGame();
    Q_INVOKABLE void quitGame();

  signals:
    void shownChanged();

  private:
    FeatureEnv& env_;
    RetroStore& store_;
};

} // namespace vt::games
