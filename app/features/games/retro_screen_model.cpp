/*
 * Derives the view from the store's data and homeMode_, and passes input to the part that shows.
 * Store changes, a new route and moves between home and library all run through showView(), which
 * tells the parts and then QML. Dialog requests from the launch routine, the home and the library
 * are forwarded directly; one waiting in the store is taken once the data is loaded and the route
 * is on top.
 */
#include "features/games/retro_screen_model.h"

#include "features/games/retro_banner.h"
#include "features/games/retro_home.h"
#include "features/games/retro_launch.h"
#include "features/games/retro_library_view.h"
#include "features/games/retro_store.h"
#include "input/remote_command.h"

namespace vt::games {

RetroScreenModel::RetroScreenModel(QObject* parent) : RetroScreenModel(programEnv(), parent) {}

// launch_ must stay declared before home_ and library_: members are initialised in declaration
// order, and both take *launch_.
RetroScreenModel::RetroScreenModel(FeatureEnv& env, QObject* parent)
    : QObject(parent), env_(env), store_(RetroStore::of(env)),
      launch_(new RetroLaunch(env, store_, this)),
      home_(new RetroHome(env, store_, *launch_, this)),
      library_(new RetroLibraryView(env, store_, *launch_, this)),
      banner_(new RetroBanner(env, store_, this)), homeMode_(store_.remembered().homeMode) {
    // A request that came before the data was loaded is tried again here, after the view has been
    // brought up to date.
    connect(&store_, &RetroStore::changed, this, [this] {
        showView();
        takeDialogRequest();
    });
    connect(&store_, &RetroStore::dialogRequested, this, &RetroScreenModel::takeDialogRequest);
    connect(launch_, &RetroLaunch::refused, this, &RetroScreenModel::gameDialogRequested);
    connect(home_, &RetroHome::gameDialogRequested, this, &RetroScreenModel::gameDialogRequested);
    connect(library_, &RetroLibraryView::gameDialogRequested, this,
            &RetroScreenModel::gameDialogRequested);
    connect(home_, &RetroHome::libraryRequested, this, &RetroScreenModel::openLibrary);
    connect(library_, &RetroLibraryView::homeRequested, this, &RetroScreenModel::goHome);
    clock_ = clockText(env_.now().toLocalTime().time());
    // Cancelled with the model: the tick never runs after it.
    clockTimer_ = env_.clock.startTimer(15000, true, [this] { tick(); });
    showView();
}

RetroScreenModel::~RetroScreenModel() {
    env_.clock.cancelTimer(clockTimer_);
    // Written back only here, so the next screen starts in the mode this one ended in.
    store_.remembered().homeMode = homeMode_;
}

void RetroScreenModel::setRoute(QObject* route) {
    if (route == route_) return;
    route_ = route;
    emit routeChanged();
    showView();
    takeDialogRequest();
}

qint64 RetroScreenModel::routeSeq() const {
    return route_ ? route_->property("seq").toLongLong() : -1;
}

void RetroScreenModel::tick() {
    clock_ = clockText(env_.now().toLocalTime().time());
    emit clockChanged();
    home_->refresh(); // the "Last played" wording moves with the day
}

bool RetroScreenModel::hasGames() const {
    return !store_.data()->games().isEmpty();
}

// The first condition that fits wins. With folders but no games the result is "library" even in
// home mode; homeMode_ stays true, so the home appears once games arrive.
QString RetroScreenModel::view() const {
    const RetroData& data = *store_.data();
    if (!data.loaded()) return QStringLiteral("loading");
    if (!data.installed()) return QStringLiteral("missing");
    if (data.folders().isEmpty()) return QStringLiteral("setup");
    if (homeMode_ && hasGames()) return QStringLiteral("home");
    return QStringLiteral("library");
}

// The view after any change: the parts learn what shows.
void RetroScreenModel::showView() {
    const QString now = view();
    library_->setShown(now == QLatin1String("library"));
    // Only a switch to the home enters it; a store change while it shows does not.
    if (now == QLatin1String("home") && shownView_ != now) home_->enter();
    shownView_ = now;
    // Sent even when the view is the same, as hasGames notifies through this signal too.
    emit viewChanged();
}

// A screen without a route counts as on top, which is why takeDialogRequest() tests routeSeq()
// separately.
bool RetroScreenModel::onTop() const {
    return routeSeq() < 0 || env_.nav.isTop(routeSeq());
}

void RetroScreenModel::takeDialogRequest() {
    // These tests come before the store is asked, so a request is not taken by a screen that
    // cannot show it.
    if (!store_.data()->loaded() || routeSeq() < 0 || !onTop()) return;
    const QString id = store_.takeDialogRequest();
    if (!id.isEmpty()) emit gameDialogRequested(id);
}

void RetroScreenModel::quickPlay(const QString& id, int slot) {
    launch_->quickPlay(id, slot);
}

void RetroScreenModel::openLibrary(const QString& tab, bool search) {
    homeMode_ = false;
    // The library is told that it shows before it opens the tab.
    showView();
    library_->open(tab, search);
}

void RetroScreenModel::goHome() {
    homeMode_ = true;
    library_->leave();
    showView();
}

void RetroScreenModel::back() {
    env_.nav.pop();
}

bool RetroScreenModel::onKey(int key, const QString& text, int modifiers) {
    return library_->onKey(key, text, modifiers);
}

bool RetroScreenModel::onBack(bool inDetails) {
    if (!onTop() || view() != QLatin1String("library")) return false;
    // The library may use Back itself first; only when it declines does the screen go home.
    if (!library_->onBack(inDetails)) goHome();
    return true;
}

bool RetroScreenModel::remoteCommand(input::RemoteCommand command) {
    // The home glides its rows: the scrolling ends before a command moves the focus.
    emit settleRequested();
    const QString v = view();
    // The home view implies games, so the last test matters for an empty library, which takes no
    // commands.
    if (!onTop() || (v != QLatin1String("home") && v != QLatin1String("library")) || !hasGames())
        return false;
    return v == QLatin1String("home") ? home_->onCommand(command) : library_->onCommand(command);
}

} // namespace vt::games
