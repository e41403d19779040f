#pragma once
// RetroScreenModel: the retro section's screen. From the store's state it picks the view
// (waiting, missing player, set-up, home or library) and holds its parts: the home (RetroHome),
// the library (RetroLibraryView) and the banner of a running, downloading or failed game
// (RetroBanner), all over the env's RetroStore, and the one play-or-resume routine they share
// (RetroLaunch). It moves between home and library, answers Back, the remote commands and typed
// keys while its route is on top (each part's remote table for the view it shows; the screen
// hands it the commands with `CouchKeys.remote.target`), keeps the
// clock of the two headers, and asks for a game's dialog (a refused launch, the menu key, a
// start-up option). Whether the home shows is remembered for the next screen of the process.
//
// QML: RetroScreenModel { route } then view ("loading", "missing", "setup", "home",
// "library"), hasGames, clock, home, library, banner; gameDialogRequested asks the view to open
// a game's dialog, settleRequested to end its scrolling before a command moves the focus.

#include "frame/feature_env.h"
#include "input/remote_table.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace vt::games {

class RetroBanner;
class RetroHome;
class RetroLaunch;
class RetroLibraryView;
class RetroStore;

class RetroScreenModel : public QObject, public input::RemoteTable {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(vt::input::RemoteTable)
    Q_PROPERTY(QObject* route READ route WRITE setRoute NOTIFY routeChanged)
    Q_PROPERTY(QString view READ view NOTIFY viewChanged)
    Q_PROPERTY(bool hasGames READ hasGames NOTIFY viewChanged)
    Q_PROPERTY(QString clock READ clock NOTIFY clockChanged)
    Q_PROPERTY(vt::games::RetroHome* home READ home CONSTANT)
    Q_PROPERTY(vt::games::RetroLibraryView* library READ library CONSTANT)
    Q_PROPERTY(vt::games::RetroBanner* banner READ banner CONSTANT)

  public:
    explicit RetroScreenModel(QObject* parent = nullptr);
    explicit RetroScreenModel(FeatureEnv& env, QObject* parent = nullptr);
    ~RetroScreenModel() override;

    QObject* route() const { return route_; }
    void setRoute(QObject* route);
    QString view() const;
    bool hasGames() const;
    QString clock() const { return clock_; }
    RetroHome* home() const { return home_; }
    RetroLibraryView* library() const { return library_; }
    RetroBanner* banner() const { return banner_; }

    // Starts the game (optionally from a slot) when none runs, else pauses the running one.
    Q_INVOKABLE void quickPlay(const QString& id, int slot = 0);
    Q_INVOKABLE void openLibrary(const QString& tab, bool search = false);
    Q_INVOKABLE void goHome();
    // Back to the Games tab (the set-up's and the home's Back).
    Q_INVOKABLE void back();

    // Input while the route is on top: typed keys, Back (inDetails: the focus is in the details
    // panel) and the remote commands (CouchKeys.remote, which passes none while a pop-up is open).
    Q_INVOKABLE bool onKey(int key, const QString& text, int modifiers);
    Q_INVOKABLE bool onBack(bool inDetails);
    bool remoteCommand(input::RemoteCommand command) override;

  signals:
    void routeChanged();
    void viewChanged();
    void clockChanged();
    void gameDialogRequested(const QString& id);
    void settleRequested();

  private:
    void showView();
    void takeDialogRequest();
    void tick();
    bool onTop() const;
    qint64 routeSeq() const;

    FeatureEnv& env_;
    RetroStore& store_;
    RetroLaunch* launch_;
    RetroHome* home_;
    RetroLibraryView* library_;
    RetroBanner* banner_;
    QPointer<QObject> route_;
    bool homeMode_ = true;
    QString shownView_;
    int clockTimer_ = 0;
    QString clock_;
};

} // namespace vt::games
