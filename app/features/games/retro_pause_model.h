#pragma once
// The pause menu of a running game, over its RetroPauseRoute: the header's texts, the tiles'
// labels and actions, the disc list, Back by mode and the hand-over with the core (the menu's
// first picture drawn, then "retro.pauseShown"). The slot grid and the disc change are its
// PauseSlots. Every close pops only while the menu's own route is on top, so a late reply
// never closes another screen; a second closing action while one runs does nothing.

#include "features/games/pause_slots.h"
#include "frame/feature_env.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace vt::games {

class RetroPauseRoute;
class RetroPause;
class RetroStore;

class RetroPauseModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vt::games::PauseSlots* slotModel READ slotModel CONSTANT)
    // What the pause event told: the picture and the discs.
    Q_PROPERTY(QObject* route READ route WRITE setRoute NOTIFY routeChanged)
    Q_PROPERTY(QString screenshot READ screenshot NOTIFY routeChanged)
    Q_PROPERTY(QString discLabel READ discLabel NOTIFY routeChanged)
    Q_PROPERTY(QVariantList discEntries READ discEntries NOTIFY routeChanged)
    // The game as the library knows it.
    Q_PROPERTY(bool known READ known NOTIFY gameChanged)
    Q_PROPERTY(QString title READ title NOTIFY gameChanged)
    Q_PROPERTY(QString systemName READ systemName NOTIFY gameChanged)
    Q_PROPERTY(QVariantMap game READ game NOTIFY gameChanged)
    Q_PROPERTY(QString quitTitle READ quitTitle NOTIFY gameChanged)
    Q_PROPERTY(bool stats READ stats NOTIFY statsChanged)

  public:
    explicit RetroPauseModel(QObject* parent = nullptr);
    explicit RetroPauseModel(FeatureEnv& env, QObject* parent = nullptr);
    ~RetroPauseModel() override;

    QObject* route() const;
    void setRoute(QObject* route);
    PauseSlots* slotModel() const { return slots_; }
    bool known() const;
    // "Game" when the game is not in the library.
    QString title() const;
    QString systemName() const;
    QVariantMap game() const;
    // The screenshot's path when the file can be read; else empty.
    QString screenshot() const;
    bool stats() const;
    // "Disc 2 of 3"; empty with one disc label or none, when the menu has no Disc tile.
    QString discLabel() const;
    // {label, current} a disc, in the route's order.
    QVariantList discEntries() const;
    QString quitTitle() const;

    // The screen is made (its screenshot decoded with it): "retro.pauseShown" goes out once
    // the next frame, its first, is drawn.
    Q_INVOKABLE void start();
    Q_INVOKABLE void resume();
    Q_INVOKABLE void fastForward();
    Q_INVOKABLE void toggleStats();
    Q_INVOKABLE void openCheats();
    Q_INVOKABLE void openOptions();
    Q_INVOKABLE void openSettings();
    // The quit dialog said yes.
    Q_INVOKABLE void quit();
    // Back, asked before the page pops: "" when the menu is not on top (another screen takes
    // it), "menu" when it resumed the game, else the mode it left ("save", "load", "disc").
    Q_INVOKABLE QString back();
    // A disc entry chosen: true when the user must confirm first (another disc); the current
    // disc just resumes.
    Q_INVOKABLE bool pickDisc(int index);
    Q_INVOKABLE void changeDisc(int index);
    // "Change to Disc 2?", and its button "Change to Disc 2".
    Q_INVOKABLE static QString discQuestion(int index);
    Q_INVOKABLE static QString discChoice(int index);

  signals:
    void routeChanged();
    void gameChanged();
    void statsChanged();

  private:
    const RetroPauseRoute* pause() const;
    qint64 seq() const;
    void sendResume();
    void popIfTop();

    FeatureEnv& env_;
    RetroStore& store_;
    RetroPause& pause_;
    PauseSlots* slots_;
    QPointer<QObject> route_;
    bool started_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vt::games
