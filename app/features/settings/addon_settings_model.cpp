/*
 * Keeps the rows of the installed add-ons in step with the core. Each "addons" event replaces the
 * list, shows it at once with whatever is known, then asks for the manifests it lacks; each answer
 * is cached by url and the rows are built again. Installing runs beside this with its own busy
 * flag and message, and doesn't touch the list itself. Nothing is filled in until start() has run.
 */
#include "features/settings/addon_settings_model.h"
#include "vantrel_names.h"

#include "bridge/json_read.h"
#include "frame/feature_env.h"
#include "state/records/addon.h"

#include <QJsonArray>

namespace vt::settings {
namespace {

// A manifest's text field when it is a string that is not empty.
QString manifestText(const QJsonObject& manifest, const char* key) {
    const QJsonValue v = manifest.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// Builds one row, falling back to the add-on's own display name and url where the manifest has no
// name or description. Name "Foo", version "1.2" and description "Fast" with streams off give the
// title "Foo  v1.2" and the subtitle "Fast · Streams off".
QVariantMap rowOf(const InstalledAddon& addon, const QJsonObject& manifest, bool first) {
    const QString name = manifestText(manifest, "name").isEmpty() ? addon.displayName()
                                                                  : manifestText(manifest, "name");
    const QString version = manifestText(manifest, "version");
    const QString description = manifestText(manifest, "description");
    const QString line = description.isEmpty() ? addon.url() : description;
    const bool on = addon.streamsEnabled();
    return {{"url", addon.url()},
            {"name", name},
            {"version", version},
            {"line", line},
            {"logo", manifestText(manifest, "logo")},
            {"streamsEnabled", on},
            {"first", first},
            {"companionTitle", version.isEmpty() ? name : name + QStringLiteral("  v") + version},
            {"companionSubtitle", on ? line : line + QString::fromUtf8(" · Streams off")}};
}

} // namespace

AddonSettingsModel::AddonSettingsModel(QObject* parent)
    : AddonSettingsModel(programEnv().core, parent) {}

AddonSettingsModel::AddonSettingsModel(CoreLink& core, QObject* parent)
    : QObject(parent), core_(core) {}

// Unlike a compared update, this signals rowsChanged every time. The keyed list is updated first,
// so listeners find it already current.
void AddonSettingsModel::refresh() {
    QList<lists::KeyedList::Entry> next;
    for (const QVariant& row : rows()) {
        const QVariantMap map = row.toMap();
        next.append({map.value("url").toString(), map});
    }
    items_.update(std::move(next));
    emit rowsChanged();
}

void AddonSettingsModel::start() {
    // A second run would subscribe again and handle each event twice.
    if (started_) return;
    started_ = true;
    std::weak_ptr<bool> alive = alive_;
    core_.on(names::event::addons, [this, alive](const QJsonValue& v) {
        if (!alive.expired()) setAddons(v);
    });
    // The payload is ignored, because syncNote() reads both states from the core whenever it is
    // asked; the signal only makes QML ask again.
    for (const char* event : {names::event::plenwick, names::event::stremio})
        core_.on(event, [this, alive](const QJsonValue&) {
            if (!alive.expired()) emit accountChanged();
        });
    // Shows the state that came in before the subscription, which would otherwise stay unseen
    // until the next event.
    setAddons(core_.last(names::event::addons));
}

void AddonSettingsModel::setAddons(const QJsonValue& value) {
    addons_.clear();
    // Only items that read() accepts are kept. rows() and fetchMissing() rely on this when they
    // dereference read() without a check, so anything else added to addons_ must pass the same
    // test.
    for (const QJsonValue& item : value.toArray())
        if (InstalledAddon::read(item.toObject())) addons_.append(item.toObject());
    // Draws before fetching, so the list appears with fallback names instead of waiting for
    // manifests.
    refresh();
    fetchMissing();
}

void AddonSettingsModel::fetchMissing() {
    std::weak_ptr<bool> alive = alive_;
    // as_const keeps the loop from detaching, and so copying, the shared list.
    for (const QJsonObject& json : std::as_const(addons_)) {
        const auto addon = *InstalledAddon::read(json);
        if (addon.hasManifest() || fetched_.contains(addon.url())) continue;
        const QString url = addon.url();
        // The empty placeholder goes in before the call, so another "addons" event arriving before
        // the reply doesn't ask for the same url twice.
        fetched_.insert(url, {});
        core_.call(names::cmd::addons_manifest, {{"url", url}},
                   [this, alive, url](tl::expected<QJsonValue, QString> reply) {
                       // A failed or odd reply leaves the placeholder in place: the row keeps its
                       // fallback texts and the url isn't asked for again.
                       if (alive.expired() || !reply || !reply->isObject()) return;
                       fetched_.insert(url, reply->toObject());
                       refresh();
                   });
    }
}

void AddonSettingsModel::setLink(const QString& link) {
    if (link == link_) return;
    link_ = link;
    emit linkChanged();
}

QString AddonSettingsModel::installLabel() const {
    return busy_ ? QString::fromUtf8("Installing…") : QStringLiteral("Install");
}

void AddonSettingsModel::install() {
    const QString url = link_.trimmed();
    // One install at a time; a link of only spaces counts as empty.
    if (url.isEmpty() || busy_) return;
    busy_ = true;
    message_.clear();
    messageIsError_ = false;
    emit stateChanged();
    std::weak_ptr<bool> alive = alive_;
    core_.call(names::cmd::addons_install, {{"url", url}},
               [this, alive](tl::expected<QJsonValue, QString> reply) {
                   if (alive.expired()) return;
                   if (reply) {
                       // The link is cleared only on success, so after a failure it is still there
                       // to correct.
                       setLink({});
                       message_ = QStringLiteral("Addon installed.");
                       messageIsError_ = false;
                   } else {
                       // An error without text gets a general sentence, so a failure is never
                       // shown as a blank message.
                       message_ = reply.error().isEmpty()
                                      ? QStringLiteral("That addon could not be installed.")
                                      : reply.error();
                       messageIsError_ = true;
                   }
                   // Cleared after the message is set and before the one signal, so QML reads the
                   // outcome and the idle state together.
                   busy_ = false;
                   emit stateChanged();
               });
}

void AddonSettingsModel::moveUp(const QString& url) {
    core_.send(names::cmd::addons_moveUp, {{"url", url}});
}

void AddonSettingsModel::toggleStreams(const QString& url) {
    core_.send(names::cmd::addons_toggleStreams, {{"url", url}});
}

void AddonSettingsModel::remove(const QString& url) {
    core_.send(names::cmd::addons_remove, {{"url", url}});
}

// Builds the note from up to three sentences: the first always, the others only while that account
// is signed in or connected.
QString AddonSettingsModel::syncNote() const {
    QStringList parts{QStringLiteral("Stremio addons work here.")};
    const QJsonObject plenwick = core_.last(names::event::plenwick).toObject();
    if (json::isTrue(plenwick.value("signedIn")))
        parts << QStringLiteral("Your list syncs with ") + QLatin1String(kAccountDomain) + u'.';
    const QJsonObject stremio = core_.last(names::event::stremio).toObject();
    if (stremio.value("connected") == QJsonValue(true))
        parts << QStringLiteral("It also syncs with Stremio (") +
                     stremio.value("email").toString() + QStringLiteral(").");
    return parts.join(u' ');
}

QVariantList AddonSettingsModel::rows() const {
    QVariantList out;
    for (const QJsonObject& json : addons_) {
        const auto addon = *InstalledAddon::read(json);
        // A manifest sent with the add-on wins over a fetched one. While no answer has come, the
        // fetched value is an empty object, and rowOf() uses its fallbacks.
        const QJsonObject manifest =
            addon.hasManifest() ? addon.manifest() : fetched_.value(addon.url());
        out << rowOf(addon, manifest, out.isEmpty());
    }
    return out;
}

// Counts the kept items, so an entry that could not be read is left out: three readable of four
// give "Installed · 3".
QString AddonSettingsModel::installedTitle() const {
    return QString::fromUtf8("Installed · ") + QString::number(addons_.size());
}

} // namespace vt::settings
