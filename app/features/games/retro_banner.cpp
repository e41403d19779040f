/*
 * Derives the banner from the store's data on each read and keeps no copy of its own. The store's
 * changed signal makes QML read kind and text again. The three actions only send commands to the
 * core, so the banner changes once the store does.
 */
#include "features/games/retro_banner.h"
#include "vantrel_names.h"

#include "features/games/retro_store.h"

namespace vt::games {

RetroBanner::RetroBanner(FeatureEnv& env, RetroStore& store, QObject* parent)
    : QObject(parent), env_(env), store_(store) {
    connect(&store_, &RetroStore::changed, this, &RetroBanner::shownChanged);
}

QString RetroBanner::kind() const {
    const RetroData& data = *store_.data();
    if (!data.downloading().isEmpty()) return QStringLiteral("downloading");
    if (!data.running()) return data.error().isEmpty() ? QString() : QStringLiteral("error");
    return QStringLiteral("running");
}

QString RetroBanner::text() const {
    const RetroData& data = *store_.data();
    // Taking the case from kind() keeps the order of precedence in one place, and guarantees that
    // running() is set before its title is read.
    const QString shown = kind();
    if (shown == QLatin1String("downloading"))
        return QStringLiteral("Downloading ") + data.downloading() + QStringLiteral("…");
    if (shown == QLatin1String("error")) return data.error();
    if (shown == QLatin1String("running"))
        return data.running()->title() + QStringLiteral(" is still running.");
    return {};
}

void RetroBanner::dismissError() {
    env_.core.send(names::cmd::retro_dismissError, {});
}

void RetroBanner::backToGame() {
    env_.core.call(names::cmd::retro_pause, {}, [](auto) {});
}

void RetroBanner::quitGame() {
    env_.core.send(names::cmd::retro_quitGame, {});
}

} // namespace vt::games
