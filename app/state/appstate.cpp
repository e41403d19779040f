/*
 * Turns JSON events from the core into typed values that QML and C++ read. listen() ties each
 * event name to a field, a change signal and a reader through feed(), and the reader returns
 * either a complete new value or an error. The setting getters look into the object that the
 * player settings event fills, so they give their fallbacks until it arrives. The singleton is
 * made on first use and shared between C++ callers and the QML engine.
 */
#include "state/appstate.h"
#include "vantrel_names.h"

#include "bridge/core_bridge.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcState, "vantrel.state")

namespace {

// Null becomes an empty map, which for the settings means that each getter returns its fallback.
// An undefined value isn't null and is refused.
Read<QJsonObject> mapOrNull(const QJsonValue& v) {
    if (v.isNull()) return QJsonObject();
    if (!v.isObject()) return tl::unexpected(QStringLiteral("The value isn't a map."));
    return v.toObject();
}

Read<QJsonArray> listOnly(const QJsonValue& v) {
    if (!v.isArray()) return tl::unexpected(QStringLiteral("The value isn't a list."));
    return v.toArray();
}

Read<QJsonArray> listOrNull(const QJsonValue& v) {
    if (v.isNull()) return QJsonArray();
    return listOnly(v);
}

template <typename T> Read<QList<T>> listOf(const QJsonValue& v) {
    if (!v.isArray()) return tl::unexpected(QStringLiteral("The value isn't a list."));
    return readList<T>(v);
}

// Unlike mapOrNull, this refuses null, so a null calendar event leaves the last calendar in place.
Read<QJsonObject> mapOnly(const QJsonValue& v) {
    if (!v.isObject()) return tl::unexpected(QStringLiteral("The value isn't a map."));
    return v.toObject();
}

} // namespace

// A value that isn't a map becomes an empty object here and is refused by the check on "current"
// at the latest.
Read<ProfilesState> ProfilesState::read(const QJsonValue& value) {
    QJsonObject o = value.toObject();
    ProfilesState s;
    auto list = readList<Profile>(o.value("list"));
    if (!list) return tl::unexpected(list.error());
    if (!o.value("current").isObject())
        return tl::unexpected(QStringLiteral("The current profile isn't a map."));
    auto current = Profile::read(o.value("current").toObject());
    if (!current) return tl::unexpected(current.error());
    s.list = *list;
    s.currentProfile = *current;
    return s;
}

// The result is dereferenced unchecked, so this literal has to keep satisfying Profile::read().
ProfilesState ProfilesState::initial() {
    ProfilesState s;
    s.currentProfile =
        *Profile::read(QJsonObject{{"id", "default"}, {"name", "Me"}, {"kids", false}});
    return s;
}

// Both lists have to be readable before either is returned, so they come from the same event.
Read<ProgressState> ProgressState::read(const QJsonValue& value) {
    QJsonObject o = value.toObject();
    auto all = readList<WatchProgress>(o.value("all"));
    if (!all) return tl::unexpected(all.error());
    auto cont = readList<WatchProgress>(o.value("continue"));
    if (!cont) return tl::unexpected(cont.error());
    ProgressState s;
    s.all = *all;
    s.continueWatching = *cont;
    return s;
}

std::optional<WatchProgress> ProgressState::forVideo(const QString& videoId) const {
    for (const auto& p : all)
        if (p.videoId() == videoId) return p;
    return std::nullopt;
}

// Returns the first match and compares no times, so "latest" depends on the order in which the
// core sends the entries.
std::optional<WatchProgress> ProgressState::latestFor(const QString& metaId) const {
    for (const auto& p : all)
        if (p.metaId() == metaId) return p;
    return std::nullopt;
}

// QML can't use a std::optional; an empty QVariant reaches it as undefined.
QVariant ProgressState::forVideoValue(const QString& videoId) const {
    auto p = forVideo(videoId);
    return p ? QVariant::fromValue(*p) : QVariant();
}

QVariant ProgressState::latestForValue(const QString& metaId) const {
    auto p = latestFor(metaId);
    return p ? QVariant::fromValue(*p) : QVariant();
}

AppState::AppState(CoreBridge& core, QObject* parent) : QObject(parent), core_(core) {}

// The application object has to exist by the first call, since it becomes the parent that deletes
// this one.
AppState* AppState::instance() {
    static AppState* state = new AppState(*CoreBridge::instance(), QCoreApplication::instance());
    return state;
}

AppState* AppState::create(QQmlEngine*, QJSEngine*) {
    AppState* state = instance();
    // Without this the QML engine could delete an object that C++ still uses.
    QJSEngine::setObjectOwnership(state, QJSEngine::CppOwnership);
    return state;
}

template <typename T, typename Reader>
void AppState::feed(const char* event, T& field, void (AppState::*changed)(), Reader reader) {
    QString name = QString::fromLatin1(event);
    // The handler holds this object and the field by reference, so it must not run after the
    // AppState is gone.
    core_.on(name, [this, name, &field, changed, reader](const QJsonValue& value) {
        auto read = reader(value);
        if (!read) {
            qCWarning(lcState) << "state: kept the previous" << name << "-" << read.error();
            return;
        }
        // Stored before the signal, so that a slot calling the getter sees the new value.
        field = *read;
        emit(this->*changed)();
    });
}

void AppState::listen() {
    // Keeps a second call from registering every handler again.
    if (listening_) return;
    listening_ = true;
    feed(vt::names::event::profiles, profiles_, &AppState::profilesChanged, &ProfilesState::read);
    feed(vt::names::event::library, library_, &AppState::libraryChanged, &listOf<MetaPreview>);
    feed(vt::names::event::progress, progress_, &AppState::progressChanged, &ProgressState::read);
    feed(vt::names::event::plenwick, plenwick_, &AppState::plenwickChanged, &mapOrNull);
    feed(vt::names::event::calendar, calendar_, &AppState::calendarChanged, &mapOnly);
    feed(vt::names::event::playerSettings, playerSettings_, &AppState::playerSettingsChanged,
         &mapOrNull);
    feed(vt::names::event::downloads, downloads_, &AppState::downloadsChanged, &listOrNull);
}

QString AppState::settingText(const QString& key, const QString& fallback) const {
    QJsonValue v = playerSettings_.value(key);
    return v.isString() ? v.toString() : fallback;
}

bool AppState::settingBool(const QString& key, bool fallback) const {
    QJsonValue v = playerSettings_.value(key);
    return v.isBool() ? v.toBool() : fallback;
}

double AppState::settingReal(const QString& key, double fallback) const {
    QJsonValue v = playerSettings_.value(key);
    return v.isDouble() ? v.toDouble() : fallback;
}

qint64 AppState::settingInt(const QString& key, qint64 fallback) const {
    QJsonValue v = playerSettings_.value(key);
    if (!v.isDouble()) return fallback;
    return vt::json::integer(v).value_or(fallback);
}

// Only a missing key gives the fallback; a stored null is returned as null.
QJsonValue AppState::settingAny(const QString& key, const QJsonValue& fallback) const {
    QJsonValue v = playerSettings_.value(key);
    return v.isUndefined() ? fallback : v;
}

// Leaves playerSettings_ alone, so a getter called right afterwards still returns the old value.
void AppState::setSetting(const QString& key, const QJsonValue& value) {
    core_.send(vt::names::cmd::player_set, QJsonObject{{"key", key}, {"value", value}});
}
