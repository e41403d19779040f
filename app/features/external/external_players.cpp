/*
 * Names the outside players and builds the list of them that QML shows. The free functions hold
 * the rules and are shared with the settings panel and the external screen; the class adds the
 * core call and reads the custom program's path from the host's settings.
 */
#include "features/external/external_players.h"

#include "vantrel_names.h"

#include <QJsonArray>
#include <QJsonObject>

namespace vt::external {

// Without a separator lastIndexOf() gives -1, so the cut starts at 0 and the whole text is kept.
// "C:\Apps\Foo.EXE" becomes "Foo".
QString programName(const QString& path) {
    const qsizetype cut = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    QString name = path.mid(cut + 1);
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) name.chop(4);
    return name;
}

QString externalName(const QString& id, const QString& customPath) {
    if (id == QLatin1String("vlc")) return QStringLiteral("VLC");
    if (id == QLatin1String("mpv")) return QStringLiteral("mpv");
    if (id == QLatin1String("mpc")) return QStringLiteral("MPC");
    if (id == QLatin1String("custom"))
        return customPath.isEmpty() ? QStringLiteral("your player") : programName(customPath);
    return id;
}

QVariantList playerList(const tl::expected<QJsonValue, QString>& reply, const QString& customPath) {
    QVariantList out;
    // A reply that isn't an array counts as empty, and entries that aren't objects are skipped.
    for (const QJsonValue& v : reply ? reply->toArray() : QJsonArray())
        if (v.isObject()) out.push_back(v.toObject().toVariantMap());
    if (!customPath.isEmpty())
        out.push_back(QVariantMap{{"id", "custom"},
                                  {"name", programName(customPath)},
                                  {"path", customPath},
                                  {"tracks", false}});
    return out;
}

QString customPath(const FeatureHost& host) {
    const QJsonValue v = host.setting(QStringLiteral("externalPlayerPath"));
    return v.isString() ? v.toString() : QString();
}

ExternalPlayers::ExternalPlayers(QObject* parent) : ExternalPlayers(programEnv(), parent) {}

ExternalPlayers::ExternalPlayers(FeatureEnv& env, QObject* parent) : QObject(parent), env_(env) {}

void ExternalPlayers::load() {
    std::weak_ptr<bool> alive = alive_;
    env_.core.call(names::cmd::external_players, {},
                   [this, alive](tl::expected<QJsonValue, QString> reply) {
                       if (alive.expired()) return;
                       players_ = playerList(reply, customPath(env_.host));
                       // Set after a failure too, so that QML doesn't wait for ever on an empty
                       // list.
                       loaded_ = true;
                       emit changed();
                   });
}

// Reads the path at each call, so it works before load() and follows a changed setting.
QString ExternalPlayers::nameOf(const QString& id) const {
    return externalName(id, customPath(env_.host));
}

} // namespace vt::external
