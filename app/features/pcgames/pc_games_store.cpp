/*
 * Turns each incoming state into a fresh immutable snapshot and tells the models to read it again.
 * A state from the core passes through take(), which parses it, clears play flags that Stop has
 * already settled, updates the stall clocks and then emits. The stall timer and stopped() reach
 * the same tell() without a new state from the core.
 */
#include "features/pcgames/pc_games_store.h"

#include "bridge/json_read.h"
#include "frame/told.h"
#include "vantrel_names.h"

#include <QJSEngine>
#include <QPointer>
#include <QtDebug>

namespace vt::pcgames {

PcGamesStore::PcGamesStore(FeatureEnv& env, QObject* parent) : QObject(parent), env_(env) {
    const QJsonValue last = env_.core.last(names::event::pcgames);
    if (!last.isUndefined())
        take(last);
    else
        tell(); // the starting values, told to no one yet
    env_.core.on(names::event::pcgames, [this](const QJsonValue& v) { take(v); });
    env_.core.on(names::event::pcgamesLogin, [this](const QJsonValue& v) {
        if (v.isObject()) emit logins(v.toObject());
    });
    env_.core.on(names::event::pcgameEnded, [this](const QJsonValue& v) { ended(v); });
    // The reply may arrive after the store is gone; the QPointer then reads null and the reply is
    // dropped.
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
    // The env holds the store in a unique_ptr, so the QML engine must not delete it as well.
    QJSEngine::setObjectOwnership(store, QJSEngine::CppOwnership);
    return store;
}

QVariantList PcGamesStore::stores() const {
    QVariantList out;
    for (const PcStore& s : data_->stores())
        out << s.toMap();
    return out;
}

// The order matters: listeners read data() and stalled() during changed(), so both are brought up
// to date before tell(). A refused value returns before either is touched.
void PcGamesStore::take(const QJsonValue& value) {
    auto read = PcData::read(value, data_.get());
    if (!read) {
        qWarning().noquote() << "pcgames: a state was refused:" << read.error();
        return;
    }
    data_ = withStopped(std::move(*read));
    followProgress();
    tell();
}

// A key stays while states still call its game playing. The first state that doesn't erases it, so
// a later launch shows as playing again. Keys split at the first colon: "a:b:c" is store "a", id
// "b:c".
std::shared_ptr<const PcData> PcGamesStore::withStopped(PcData data) {
    for (auto it = stopped_.begin(); it != stopped_.end();) {
        const QString key = *it;
        const qsizetype colon = key.indexOf(u':');
        if (!data.endPlay(key.left(colon), key.mid(colon + 1)))
            it = stopped_.erase(it);
        else
            ++it;
    }
    return std::make_shared<const PcData>(std::move(data));
}

void PcGamesStore::stopped(const QString& store, const QString& id) {
    // Models may still hold the current snapshot, so the change is made on a copy.
    PcData next = *data_;
    if (!next.endPlay(store, id)) return;
    stopped_.insert(store + u':' + id);
    data_ = std::make_shared<const PcData>(std::move(next));
    tell();
}

// A job keeps its sinceUs while percent and downloaded both stay equal; a change in either
// restarts it at now. Jobs that aren't running drop out, so a resumed one starts a new minute.
// With checks 5 s apart, a stall can show a few seconds after the 60 s are up.
void PcGamesStore::followProgress() {
    const qint64 now = env_.clock.nowUs();
    QHash<QString, Progress> next;
    for (const PcDownload& d : data_->downloads()) {
        if (d.status != QLatin1String("running")) continue;
        const auto before = progress_.constFind(d.key());
        const bool same = before != progress_.cend() && before->percent == d.percent &&
                          before->downloaded == d.downloaded;
        next.insert(d.key(), same ? *before : Progress{d.percent, d.downloaded, now});
    }
    progress_ = std::move(next);
    QSet<QString> stalled;
    for (auto it = progress_.cbegin(); it != progress_.cend(); ++it)
        if (now - it->sinceUs >= qint64(kStallMs) * 1000) stalled.insert(it.key());
    stalled_ = std::move(stalled);
    if (progress_.isEmpty() && stallTimer_) {
        env_.clock.cancelTimer(std::exchange(stallTimer_, 0));
    } else if (!progress_.isEmpty() && !stallTimer_) {
        stallTimer_ = env_.clock.startTimer(kStallCheckMs, true, [this] { checkStalls(); });
    }
}

void PcGamesStore::checkStalls() {
    const QSet<QString> before = stalled_;
    followProgress();
    if (stalled_ != before) tell();
}

void PcGamesStore::tell() {
    emit changed();
    if (changedSince(storesTold_, {stores(), anySignedIn(), refreshing()})) emit storesChanged();
    if (changedSince(downloadsTold_, {installDir(), toolDownloading(), activeDownloads()}))
        emit downloadsChanged();
}

PcGamesStore::~PcGamesStore() {
    // The timer's callback captures this, so it must not outlive the store.
    if (stallTimer_) env_.clock.cancelTimer(stallTimer_);
}

void PcGamesStore::ended(const QJsonValue& value) {
    // The game's window had the screen; the couch comes back to ours either way.
    env_.host.bringToFront();
    const QJsonObject o = value.toObject();
    const QString error = json::text(o.value(QStringLiteral("error")));
    emit gameEnded(json::text(o.value(QStringLiteral("store"))),
                   json::text(o.value(QStringLiteral("id"))), error);
    if (!error.isNull()) emit gameErrors(error);
}

} // namespace vt::pcgames
