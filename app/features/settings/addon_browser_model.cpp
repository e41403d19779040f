/*
 * Turns one fetched list of add-ons into the rows of a filtered, searchable dialog. The rows are
 * never stored as the truth: rows() derives them afresh from the fetched entries, the filter, the
 * query and the state of each install. Whatever changes one of those inputs ends in publish(),
 * which refreshes the keyed list and then signals the parts that moved. The url ties everything
 * together, as the row key and as the key for running installs and their results.
 */
#include "features/settings/addon_browser_model.h"
#include "frame/told.h"
#include "vantrel_names.h"

#include "frame/feature_env.h"

#include <QJsonObject>

namespace vt::settings {
namespace {

struct Filter {
    const char* key;
    const char* label;
};
// "all" is the one key shown() treats specially, and filter_ starts with it. The other keys are
// compared as they stand with the strings in an entry's "resources", so a changed key silently
// matches nothing.
constexpr Filter kFilters[] = {
    {"all", "All"}, {"stream", "Sources"}, {"subtitles", "Subtitles"}, {"catalog", "Catalogs"}};

const QString kInstalled = QStringLiteral("Installed");

QString textOf(const QJsonObject& entry, const char* key) {
    const QJsonValue v = entry.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

} // namespace

AddonBrowserModel::AddonBrowserModel(QObject* parent)
    : AddonBrowserModel(
          programEnv().core, [](const QString& url) { return programEnv().openUrl(url); }, parent) {
}

// Only a reference to the core is kept, so the core must outlive the model.
AddonBrowserModel::AddonBrowserModel(CoreLink& core, Opener opener, QObject* parent)
    : QObject(parent), core_(core), opener_(std::move(opener)) {}

// The keyed rows first: QML bindings hear the signals before any other listener. Then each
// part's signal, when one of its values moved.
void AddonBrowserModel::publish() {
    QVariantList shown = rows();
    QList<lists::KeyedList::Entry> next;
    for (const QVariant& row : shown) {
        const QVariantMap map = row.toMap();
        next.append({map.value("url").toString(), map});
    }
    // Must come before the signals below: noMatches() counts items_, so the old list would give
    // rowsChanged a stale answer.
    items_.update(std::move(next));
    if (changedSince(loadTold_, {loading(), error_})) emit loadChanged();
    if (changedSince(searchTold_, {filter_, query_})) emit searchChanged();
    if (changedSince(rowsTold_, {std::move(shown), noMatches()})) emit rowsChanged();
}

QVariantList AddonBrowserModel::filters() {
    QVariantList out;
    for (const Filter& f : kFilters)
        out << QVariantMap{{"key", QLatin1String(f.key)}, {"label", QLatin1String(f.label)}};
    return out;
}

void AddonBrowserModel::setFilter(const QString& key) {
    if (key == filter_) return;
    filter_ = key;
    publish();
}

// Keeps the text as typed; rows() trims and lowercases its own copy. Adding a space at the end
// therefore signals searchChanged but not rowsChanged, as the rows come out equal.
void AddonBrowserModel::setQuery(const QString& text) {
    if (text == query_) return;
    query_ = text;
    publish();
}

void AddonBrowserModel::load() {
    if (loadStarted_) return;
    // Set before the call and never cleared, so a second load() does nothing, even after a
    // failure.
    loadStarted_ = true;
    // The reply may arrive after the model is destroyed. The weak pointer has expired by then, and
    // the callback returns before it touches a member.
    std::weak_ptr<bool> alive = alive_;
    core_.call(names::cmd::addons_community, {},
               [this, alive](tl::expected<QJsonValue, QString> reply) {
                   if (alive.expired()) return;
                   if (!reply) {
                       error_ = reply.error();
                   } else {
                       // Entries without a url are dropped because nothing could key their row or
                       // install them. A reply that is no array gives an empty list, which still
                       // ends the loading state.
                       QList<QJsonObject> list;
                       for (const QJsonValue& v : reply->toArray())
                           if (v.isObject() && !textOf(v.toObject(), "url").isEmpty())
                               list << v.toObject();
                       entries_ = std::move(list);
                   }
                   publish();
               });
}

// Expects a needle already trimmed and in lower case, as rows() passes it. With the filter
// "subtitles", an entry providing ["stream", "subtitles"] passes and one providing only ["stream"]
// does not.
bool AddonBrowserModel::shown(const QJsonObject& entry, const QString& needle) const {
    if (filter_ != QLatin1String("all") &&
        !entry.value("resources").toArray().contains(QJsonValue(filter_)))
        return false;
    if (needle.isEmpty()) return true;
    const QString text = textOf(entry, "name") + u' ' + textOf(entry, "description");
    return text.toLower().contains(needle);
}

QVariantList AddonBrowserModel::rows() const {
    QVariantList out;
    if (!entries_) return out;
    const QString needle = query_.trimmed().toLower();
    for (const QJsonObject& e : *entries_) {
        if (!shown(e, needle)) continue;
        const QString url = textOf(e, "url");
        const QString result = results_.value(url);
        const QString description = textOf(e, "description");
        QString action = QStringLiteral("install");
        // Installed wins over setup, so an add-on that is both no longer offers its setup page.
        // Only a JSON true counts, not 1 or "true".
        if (e.value("installed") == QJsonValue(true) || result == kInstalled)
            action = QStringLiteral("installed");
        else if (e.value("configure") == QJsonValue(true))
            action = QStringLiteral("setup");
        const bool busy = running_.contains(url);
        // A failure stays in results_ until the next reply, so during a retry the row is busy and
        // still carries the old failure text.
        out << QVariantMap{{"url", url},
                           {"name", textOf(e, "name")},
                           {"line", description.isEmpty() ? url : description},
                           {"logo", textOf(e, "logo")},
                           {"action", action},
                           {"busy", busy},
                           {"installLabel", busy ? QString::fromUtf8("Installing…") : "Install"},
                           {"failure", result == kInstalled ? QString() : result}};
    }
    return out;
}

// The pointer leads into entries_ and is valid only until that list is replaced; use it at once
// and don't keep it across a call to the core.
const QJsonObject* AddonBrowserModel::entry(const QString& url) const {
    if (!entries_) return nullptr;
    for (const QJsonObject& e : *entries_)
        if (textOf(e, "url") == url) return &e;
    return nullptr;
}

void AddonBrowserModel::install(const QString& url) {
    if (url.isEmpty() || running_.contains(url) || !entry(url)) return;
    running_.insert(url);
    publish();
    std::weak_ptr<bool> alive = alive_;
    core_.call(names::cmd::addons_install, {{"url", url}},
               [this, alive, url](tl::expected<QJsonValue, QString> reply) {
                   if (alive.expired()) return;
                   // Result and running mark change together before one publish(), so no row is
                   // seen idle without its outcome.
                   results_.insert(url, reply ? kInstalled : reply.error());
                   running_.remove(url);
                   publish();
               });
}

void AddonBrowserModel::setUp(const QString& url) {
    const QJsonObject* e = entry(url);
    if (e) opener_(textOf(*e, "configureUrl"));
}

} // namespace vt::settings
