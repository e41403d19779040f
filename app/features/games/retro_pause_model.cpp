/*
 * Answers the pause menu's bindings by lookup on each read: the route gives the game id, discs and
 * picture, the store what the library knows of that game, and RetroPause the statistics flag. To
 * close, resume() marks the slots as leaving, sendResume() calls the core and its reply ends in
 * popIfTop(); the slots can ask for a close by signal. Callbacks given to the clock and the core
 * test a weak pointer to alive_ before they touch a member.
 */
#include "features/games/retro_pause_model.h"
#include "vantrel_names.h"

#include "features/games/retro_menu_routes.h"
#include "features/games/retro_pause.h"
#include "features/games/retro_settings_route.h"
#include "features/games/retro_store.h"

#include <QFileInfo>

namespace vt::games {

RetroPauseModel::RetroPauseModel(QObject* parent) : RetroPauseModel(programEnv(), parent) {}

RetroPauseModel::RetroPauseModel(FeatureEnv& env, QObject* parent)
    : QObject(parent), env_(env), store_(RetroStore::of(env)), pause_(RetroPause::of(env)),
      slots_(new PauseSlots(env, this)) {
    connect(&store_, &RetroStore::changed, this, &RetroPauseModel::gameChanged);
    connect(&pause_, &RetroPause::statsChanged, this, &RetroPauseModel::statsChanged);
    // Calls sendResume() rather than resume(), which would do nothing if the slots already count
    // as leaving.
    connect(slots_, &PauseSlots::closeRequested, this, [this](bool resume) {
        if (resume)
            sendResume();
        else
            popIfTop(); // the core resumes the game from the loaded state itself
    });
}

RetroPauseModel::~RetroPauseModel() = default;

QObject* RetroPauseModel::route() const {
    return route_;
}

// The slots get the game id before the signals go out, so handlers find them on the new game.
// gameChanged follows because title and the rest are found by the route's game id. A null route
// leaves the slots' id as it was.
void RetroPauseModel::setRoute(QObject* route) {
    if (route == route_) return;
    route_ = route;
    if (const RetroPauseRoute* r = pause()) slots_->setGameId(r->gameId());
    emit routeChanged();
    emit gameChanged();
}

// Null without a route, with one of another type, or once the route is destroyed and the QPointer
// has cleared itself.
const RetroPauseRoute* RetroPauseModel::pause() const {
    return qobject_cast<const RetroPauseRoute*>(route_.data());
}

qint64 RetroPauseModel::seq() const {
    return pause() ? pause()->seq() : -1;
}

bool RetroPauseModel::known() const {
    return pause() && store_.data()->find(pause()->gameId());
}

QString RetroPauseModel::title() const {
    const RetroGame* g = pause() ? store_.data()->find(pause()->gameId()) : nullptr;
    return g ? g->title() : QStringLiteral("Game");
}

QString RetroPauseModel::systemName() const {
    const RetroGame* g = pause() ? store_.data()->find(pause()->gameId()) : nullptr;
    return g ? g->systemName() : QString();
}

QVariantMap RetroPauseModel::game() const {
    const RetroGame* g = pause() ? store_.data()->find(pause()->gameId()) : nullptr;
    return g ? g->toMap() : QVariantMap();
}

QString RetroPauseModel::screenshot() const {
    const QString path = pause() ? pause()->screenshot() : QString();
    return !path.isEmpty() && QFileInfo(path).isReadable() ? path : QString();
}

bool RetroPauseModel::stats() const {
    return pause_.stats();
}

// disc() counts from 0, so 1 with three labels gives "Disc 2 of 3".
QString RetroPauseModel::discLabel() const {
    const RetroPauseRoute* r = pause();
    if (!r || r->discs().size() < 2) return {};
    return QStringLiteral("Disc %1 of %2").arg(r->disc() + 1).arg(r->discs().size());
}

QVariantList RetroPauseModel::discEntries() const {
    QVariantList out;
    const RetroPauseRoute* r = pause();
    if (!r) return out;
    for (qsizetype i = 0; i < r->discs().size(); ++i) {
        const bool current = i == r->disc();
        out.append(QVariantMap{
            {"label", r->discs()[i] + (current ? QStringLiteral(" · in now") : QString())},
            {"current", current}});
    }
    return out;
}

// Tests known() itself: title() falls back to "Game", which would read "Quit Game?" instead of
// "Quit the game?".
QString RetroPauseModel::quitTitle() const {
    return QStringLiteral("Quit ") + (known() ? title() : QStringLiteral("the game")) +
           QStringLiteral("?");
}

void RetroPauseModel::start() {
    if (started_) return;
    started_ = true;
    // The screenshot was read and decoded as the screen was made, so the first frame already
    // shows it: only then may the core bring this window over the player's.
    std::weak_ptr<bool> alive = alive_;
    env_.clock.afterFrame([this, alive] {
        if (!alive.expired()) env_.core.send(names::cmd::retro_pauseShown, {});
    });
}

void RetroPauseModel::resume() {
    if (slots_->leaving()) return;
    // Marked before the call goes out, so a second press while the reply is awaited stops at the
    // test above.
    slots_->markLeaving();
    sendResume();
}

void RetroPauseModel::sendResume() {
    std::weak_ptr<bool> alive = alive_;
    env_.core.call(names::cmd::retro_resume, {}, [this, alive](auto) {
        if (!alive.expired()) popIfTop(); // a failure closes the menu all the same
    });
}

void RetroPauseModel::popIfTop() {
    if (seq() >= 0 && env_.nav.isTop(seq())) env_.nav.pop();
}

void RetroPauseModel::fastForward() {
    // resume() makes this test too, but without it here a second press would send the fast-forward
    // command again.
    if (slots_->leaving()) return;
    env_.core.send(names::cmd::retro_fastForward, {{"on", true}});
    resume();
}

void RetroPauseModel::toggleStats() {
    // The flag flips first, so the command carries the new value. No reply is awaited; the next
    // pause event sets the flag again.
    pause_.setStats(!pause_.stats());
    env_.core.send(names::cmd::retro_stats, {{"on", pause_.stats()}});
}

void RetroPauseModel::openCheats() {
    if (!pause()) return;
    env_.nav.push(new RetroCheatsRoute(pause()->gameId(), known() ? title() : QString()));
}

void RetroPauseModel::openOptions() {
    const RetroPauseRoute* r = pause();
    if (!r) return;
    const RetroGame* g = store_.data()->find(r->gameId());
    env_.nav.push(new RetroOptionsRoute(r->system(), g ? g->systemName() : r->system(), r->gameId(),
                                        g ? g->title() : QString()));
}

void RetroPauseModel::openSettings() {
    if (pause()) env_.nav.push(new RetroSettingsRoute(1, pause()->system()));
}

void RetroPauseModel::quit() {
    // Pops at once, unlike resuming, where the pop waits for the core's reply.
    popIfTop();
    env_.core.send(names::cmd::retro_quitGame, {});
}

QString RetroPauseModel::back() {
    if (seq() < 0 || !env_.nav.isTop(seq())) return {};
    // Copied before setMode(), as the caller is told the mode that was left: "save" goes to the
    // menu and returns "save".
    const QString mode = slots_->mode();
    if (mode == QLatin1String("menu")) {
        resume();
        return mode;
    }
    slots_->setMode(QStringLiteral("menu"));
    return mode;
}

// With disc() at 1, index 1 resumes and returns false, while index 2 returns true and changes
// nothing until changeDisc() is called. False also means that the menu is already leaving or has
// no route.
bool RetroPauseModel::pickDisc(int index) {
    if (slots_->leaving() || !pause()) return false;
    if (index != pause()->disc()) return true;
    resume();
    return false;
}

void RetroPauseModel::changeDisc(int index) {
    slots_->changeDisc(index);
}

QString RetroPauseModel::discQuestion(int index) {
    return discChoice(index) + QLatin1Char('?');
}

QString RetroPauseModel::discChoice(int index) {
    return QStringLiteral("Change to Disc %1").arg(index + 1);
}

} // namespace vt::games
