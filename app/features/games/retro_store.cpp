/*
 * Keeps the newest library state from the core as an immutable snapshot and passes it on. The last
 * event, later events and the reply to the one state call go through the same step: a value that
 * isn't an object is dropped, any other replaces the snapshot, sets the ambient busy flag and
 * signals the listeners. Start-up requests by title depend on that step too: one made before the
 * snapshot counts as loaded is parked, then tried again when the next snapshot is stored.
 */
#include "features/games/retro_store.h"
#include "vantrel_names.h"

#include "features/ambient/ambient_controller.h"
#include "features/games/retro_menu_routes.h"
#include "features/games/retro_pause.h"

#include <QPointer>

namespace vt::games {

RetroStore::RetroStore(FeatureEnv& env, QObject* parent) : QObject(parent), env_(env) {
    RetroPause::of(env_); // the pause menus follow the core from now on
    store(env_.core.last(names::event::retro));
    env_.core.on(names::event::retro, [this](const QJsonValue& v) { store(v); });
    env_.core.on(names::event::retroEnded, [this](const QJsonValue&) { env_.host.bringToFront(); });
    // The reply can arrive after the store is gone, so the callback holds a QPointer, which is
    // null by then, instead of a bare this.
    QPointer<RetroStore> self(this);
    env_.core.call(names::cmd::retro_state, {}, [self](tl::expected<QJsonValue, QString> r) {
        if (self && r) self->store(*r);
    });
}

RetroStore& RetroStore::of(FeatureEnv& env) {
    return env.shared.get<RetroStore>([&env] { return std::make_unique<RetroStore>(env); });
}

void RetroStore::store(const QJsonValue& value) {
    if (!value.isObject()) return;
    data_ = std::make_shared<const RetroData>(value.toObject());
    ambient::AmbientController::of(env_).setBusy(data_->running() != nullptr);
    emit changed();
    // Each request is emptied before it runs, because it parks itself again if this snapshot still
    // isn't loaded; clearing it afterwards would lose it.
    if (!pendingPlay_.isEmpty()) playTitled(std::exchange(pendingPlay_, QString()));
    if (!pendingDialog_.isEmpty()) showDialogTitled(std::exchange(pendingDialog_, QString()));
    if (!pendingCheats_.isEmpty()) showCheatsTitled(std::exchange(pendingCheats_, QString()));
}

const RetroGame* RetroStore::firstTitled(const RetroData& data, const QString& text) {
    const QString wanted = text.toLower();
    for (const RetroGame& g : data.games())
        if (g.title().toLower().contains(wanted)) return &g;
    return nullptr;
}

void RetroStore::playTitled(const QString& text) {
    if (!data_->loaded()) { // the store was made just now: act on the core's first answer
        pendingPlay_ = text;
        return;
    }
    if (const RetroGame* g = firstTitled(*data_, text))
        env_.core.call(names::cmd::retro_launch, {{"id", g->id()}}, [](auto) {});
}

void RetroStore::showDialogTitled(const QString& text) {
    if (!data_->loaded()) {
        pendingDialog_ = text;
        return;
    }
    const RetroGame* g = firstTitled(*data_, text);
    if (!g) return;
    // The id is set before the signal, so a listener can take it at once; untaken, it stays for
    // the next screen.
    dialogRequest_ = g->id();
    emit dialogRequested();
}

void RetroStore::showCheatsTitled(const QString& text) {
    if (text.isEmpty()) return;
    if (!data_->loaded()) {
        pendingCheats_ = text;
        return;
    }
    if (const RetroGame* g = firstTitled(*data_, text))
        env_.nav.push(new RetroCheatsRoute(g->id(), g->title()));
}

QString RetroStore::takeDialogRequest() {
    return std::exchange(dialogRequest_, QString());
}

} // namespace vt::games
