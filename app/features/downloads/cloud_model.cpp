/*
 * Keeps the last answer to the cloud list request and derives all the page shows from it: rows,
 * subtitle, problems and body text. load(), setQuery() and play() change a piece of state and then
 * call rebuild(), which filters the items into rows and ends in tell() to signal what moved.
 * Answers arrive later through callbacks, which check that the model still exists before they
 * touch it.
 */
#include "features/downloads/cloud_model.h"
#include "frame/told.h"
#include "vantrel_names.h"

#include "bridge/json_read.h"
#include "features/streams/player_route.h"
#include "state/records/play_start.h"

#include <QRegularExpression>
#include <cmath>

namespace vt::downloads {

QString prettyName(const QString& name) {
    static const QRegularExpression runs(QStringLiteral("[._]+"));
    const qsizetype dot = name.lastIndexOf('.');
    // "My.Film_2020.mkv" becomes "My Film 2020". A name such as ".hidden" has its dot at 0, so it
    // isn't cut down to nothing.
    QString cut = dot > 0 ? name.left(dot) : name;
    return cut.replace(runs, QStringLiteral(" ")).trimmed();
}

QString cloudSize(const QJsonValue& size) {
    const double bytes =
        size.isDouble() ? size.toDouble() : double(json::integer(size).value_or(0));
    // Written as a negation so that NaN is turned away as well.
    if (!(bytes > 0)) return {};
    if (bytes >= 1e9) return QString::number(bytes / 1e9, 'f', 1) + " GB";
    return QString::number(std::round(bytes / 1e6), 'f', 0) + " MB";
}

CloudModel::CloudModel(QObject* parent) : CloudModel(streams::titleEnv(), parent) {}

CloudModel::CloudModel(streams::TitleEnv& env, QObject* parent) : QObject(parent), env_(env) {
    tell(); // what the page starts with is known, not news
}

void CloudModel::load() {
    // Dropped before rebuild(), so the old rows go and loading() is true while the request runs.
    reply_.reset();
    const int load = ++loads_;
    rebuild();
    std::weak_ptr<bool> alive = alive_;
    env_.core.call(names::cmd::cloud_list, {},
                   [this, alive, load](tl::expected<QJsonValue, QString> reply) {
                       // The expired check must come first, since loads_ belongs to the model and
                       // can't be read once it is gone. The number drops the answer to an earlier
                       // load() that comes in after a newer one was sent.
                       if (alive.expired() || load != loads_) return;
                       if (reply)
                           reply_ = reply->toObject();
                       else
                           reply_ = QJsonObject{{"items", QJsonArray()},
                                                {"problems", QJsonArray{reply.error()}},
                                                {"providers", QJsonArray()}};
                       // Raised before rebuild() adds the rows, so a row made there already finds
                       // it true.
                       rowTakesFocus_ = true;
                       emit rowTakesFocusChanged();
                       rebuild();
                   });
}

void CloudModel::setQuery(const QString& text) {
    const QString query = text.trimmed().toLower();
    if (query == query_) return;
    query_ = query;
    // Lowers the flag before the rows change, so those that appear for the new query don't find it
    // raised.
    rowFocused();
    rebuild();
}

void CloudModel::rowFocused() {
    if (!rowTakesFocus_) return;
    rowTakesFocus_ = false;
    emit rowTakesFocusChanged();
}

QStringList CloudModel::providers() const {
    return reply_ ? json::texts(reply_->value("providers")) : QStringList();
}

QString CloudModel::subtitle() const {
    if (!reply_) return {};
    const QStringList names = providers();
    if (names.isEmpty())
        return QString::fromUtf8("Connect TorBox, Premiumize or Real-Debrid in Settings › Debrid "
                                 "to see what's in your account.");
    return "Videos you already have in " + names.join(", ") +
           ", newest first. They play straight away.";
}

bool CloudModel::findShown() const {
    return reply_ && !providers().isEmpty();
}

QStringList CloudModel::problems() const {
    return reply_ ? json::texts(reply_->value("problems")) : QStringList();
}

QString CloudModel::bodyText() const {
    if (!reply_) return QString::fromUtf8("Loading…");
    // Without a provider the subtitle already says what to do, so the body stays empty.
    if (rows_.count() > 0 || providers().isEmpty()) return {};
    return query_.isEmpty() ? QStringLiteral("No videos in your account yet.")
                            : QStringLiteral("Nothing matches.");
}

void CloudModel::rebuild() {
    QList<lists::KeyedList::Entry> rows;
    const QJsonArray items = reply_ ? reply_->value("items").toArray() : QJsonArray();
    for (const QJsonValue& v : items) {
        const QJsonObject item = v.toObject();
        const QString name = item.value("name").toString();
        // Both sides are in lower case. An empty query is contained in every name and so keeps all
        // items.
        if (!name.toLower().contains(query_)) continue;
        const QString key = item.value("key").toString();
        // The first test keeps an item without a key from matching the empty busyKey_ while
        // nothing is being played.
        const bool busy = !busyKey_.isEmpty() && key == busyKey_;
        QStringList line;
        for (const QString& part :
             {json::text(item.value("provider")), cloudSize(item.value("size")),
              busy ? QString::fromUtf8("Getting the link…") : QString()})
            if (!part.isEmpty()) line << part;
        rows.append({key, QVariantMap{{"name", prettyName(name)},
                                      {"line", line.join(QString::fromUtf8(" · "))},
                                      {"busy", busy}}});
    }
    // Rows go in before tell(), because bodyText() looks at their count.
    rows_.update(std::move(rows));
    tell();
}

void CloudModel::tell() {
    // Only these values are compared, so a rebuild that just marks a row busy doesn't emit
    // listChanged.
    if (changedSince(listTold_, {loading(), subtitle(), findShown(), problems(), bodyText()}))
        emit listChanged();
    if (changedSince(errorTold_, {error()})) emit errorChanged();
}

// Gives the first item with the key, or nothing before the list has answered.
std::optional<QJsonObject> CloudModel::item(const QString& key) const {
    if (!reply_) return std::nullopt;
    for (const QJsonValue& v : reply_->value("items").toArray())
        if (v.toObject().value("key").toString() == key) return v.toObject();
    return std::nullopt;
}

void CloudModel::play(const QString& key) {
    // A second play is ignored, not queued, until the first has its answer.
    if (!busyKey_.isEmpty()) return;
    const auto found = item(key);
    if (!found) return;
    // Copied now, since a load() may drop reply_ before the link arrives.
    const QString name = found->value("name").toString();
    const QString provider = json::text(found->value("provider"));
    busyKey_ = key;
    error_.clear();
    rebuild();
    std::weak_ptr<bool> alive = alive_;
    env_.core.call(names::cmd::cloud_play, {{"key", key}},
                   [this, alive, key, name, provider](tl::expected<QJsonValue, QString> reply) {
                       if (alive.expired()) return;
                       if (!reply) {
                           error_ = reply.error();
                       } else {
                           QJsonObject start = reply->toObject();
                           // An answer that arrives can still be one that doesn't start playback;
                           // its own message is then shown.
                           if (!PlayStart(start).ok()) {
                               error_ = PlayStart(start).message();
                           } else if (env_.nav.isTop(routeSeq_)) {
                               start.insert("title", name + QString::fromUtf8(" · ") + provider);
                               // Key "ab" gives "cloud:ab", used both in the title's meta and as
                               // the route's last argument.
                               const QString id = "cloud:" + key;
                               env_.nav.push(player::route(
                                   env_.host, start,
                                   {{"id", id}, {"type", "movie"}, {"name", prettyName(name)}},
                                   id));
                           }
                       }
                       // Reached on success, on failure and when the page is no longer on top. If
                       // it were skipped, play() would refuse every later item.
                       busyKey_.clear();
                       rebuild();
                   });
}

} // namespace vt::downloads
