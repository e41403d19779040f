#include "pc_games_store.h"

#include "json_read.h"
#include "vantrel_names.h"

#include <QJSEngine>
#include <QPointer>
#include <QtDebug>

namespace vt::pcgames {

PcGamesStore::PcGamesStore(FeatureEnv& env, QObject* parent) : QObject(parent), env_(env) {
    const QJsonValue last = env_.core.last(names::event::pcgames);
    if (!last.isUndefined()) take(last);
    env_.core.on(names::event::pcgames, [this](const QJsonValue& v) { take(v); });
    env_.core.on(names::event::pcgamesLogin, [this](const QJsonValue& v) {
        if (v.isObject()) emit logins(v.toObject());
    });
    env_.core.on(names::event::pcgameEnded, [this](const QJsonValue& v) { gameEnded(v); });
    QPointer<PcGamesStore> self(this);
    env_.core.call(names::cmd::pcgames_state, {}, [self](tl::expected<QJsonValue, QString> r) {
        if (self && r) self->take(*r);
    });
}

PcGamesStore& PcGamesStore::of(FeatureEnv& env) {
    return env.shared.get<PcGamesStore>([&env] { return std::make_unique<PcGamesStore>(env); });
}

PcGamesStore* PcGamesStore::create(QQmlEngine*, QJSEngine*) {
    PcGamesStore* store = &of(programEnv());
    QJSEngine::setObjectOwnership(store, QJSEngine::CppOwnership);
    return store;
}

QVariantList PcGamesStore::stores() const {
    QVariantList out;
    for (const PcStore& s : data_->stores())
        out << s.toMap();
    return out;
}

void PcGamesStore::take(const QJsonValue& value) {
    auto read = PcData::read(value, data_.get());
    if (!read) {
        qWarning().noquote() << "pcgames: a state was refused:" << read.error();
        return;
    }
    data_ = std::make_shared<const PcData>(std::move(*read));
    emit changed();
}

void PcGamesStore::gameEnded(const QJsonValue& value) {
    // The game's window had the screen; the couch comes back to ours either way.
    env_.host.bringToFront();
    const QString error = json::text(value.toObject().value(QStringLiteral("error")));
    if (!error.isNull()) emit gameErrors(error);
}

} // namespace vt::pcgames
