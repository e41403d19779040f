/*
 * Turns each "downloads" event into keyed rows and a summary, and each button press into a core
 * command or a player route. start() subscribes and draws the last known state; from then on
 * redraw() rebuilds the rows from items_ and askFolder() refreshes the folder part. act() looks
 * the item up in items_ by id and runs its step, which changes no row itself. Callbacks given to
 * the core, the starter and the picker can outlive the page, so each holds a weak reference to
 * alive_ and tests it before touching a member.
 */
#include "features/downloads/downloads_model.h"
#include "vantrel_names.h"

#include "bridge/json_read.h"
#include "features/downloads/download_texts.h"
#include "features/streams/play_starter.h"
#include "features/streams/player_route.h"
#include "state/records/play_start.h"
#include "state/records/title.h"

#include <QVariantList>
#include <array>

namespace vt::downloads {
namespace {

QVariantList actionList(const QList<Action>& actions) {
    QVariantList out;
    for (const Action& a : actions)
        out.append(QVariantMap{{"name", QString::fromLatin1(a.name)},
                               {"label", a.label},
                               {"icon", QString::fromLatin1(a.icon)},
                               {"primary", a.primary}});
    return out;
}

// "actionKey" joins the button labels into one string, such as "Play,Show file,Delete" for a
// finished file, so it changes when the labels or their order do. The thumb is the poster when
// there is no backdrop.
lists::KeyedList::Entry entry(const QJsonObject& item) {
    const MetaPreview meta(item.value("meta").toObject());
    const QString backdrop = meta.backdropUrl();
    const QList<Action> buttons = actions(item);
    QStringList names;
    for (const Action& a : buttons)
        names << a.label;
    return {item.value("id").toString(),
            QVariantMap{{"title", titleLine(item)},
                        {"status", statusLine(item)},
                        {"alarm", alarming(item)},
                        {"bar", showsBar(item)},
                        {"fraction", fraction(item)},
                        {"thumb", backdrop.isEmpty() ? meta.poster() : backdrop},
                        {"actions", actionList(buttons)},
                        {"actionKey", names.join(',')}}};
}

QJsonObject headersObject(const QMap<QString, QString>& headers) {
    QJsonObject out;
    for (auto it = headers.begin(); it != headers.end(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

} // namespace

// picker_ reads ownPicker_, so ownPicker_ must stay declared before it in the class: members are
// initialised in declaration order.
DownloadsModel::DownloadsModel(QObject* parent)
    : QObject(parent), env_(streams::titleEnv()), ownPicker_(quickFolderPicker(this)),
      picker_(ownPicker_.get()) {}

// The caller keeps ownership of env and picker, and both must outlive the model; ownPicker_ stays
// null here.
DownloadsModel::DownloadsModel(streams::TitleEnv& env, FolderPicker& picker, QObject* parent)
    : QObject(parent), env_(env), picker_(&picker) {}

void DownloadsModel::start() {
    if (started_) return;
    started_ = true;
    std::weak_ptr<bool> alive = alive_;
    env_.core.on(names::event::downloads, [this, alive](const QJsonValue& value) {
        if (!alive.expired()) redraw(value);
    });
    // The page also reads a setting ("externalPlayer"): a settings change draws it again,
    // and so shows a new folder.
    env_.core.on(names::event::playerSettings, [this, alive](const QJsonValue&) {
        if (!alive.expired()) askFolder();
    });
    // Subscribing alone shows nothing until the next event, so the last value is drawn at once. A
    // value that is not an array gives an empty list.
    redraw(env_.core.last(names::event::downloads));
}

void DownloadsModel::redraw(const QJsonValue& downloads) {
    items_ = downloads.toArray();
    // Items that have not changed keep their row data, shared, so that the list compares
    // them at no cost: while transfers run, a new state changes one or two rows of many.
    QHash<QString, Drawn> drawn;
    drawn.reserve(items_.size());
    QList<lists::KeyedList::Entry> next;
    next.reserve(items_.size());
    for (const QJsonValue& value : items_) {
        const QJsonObject item = value.toObject();
        const QString id = item.value("id").toString();
        const auto before = drawn_.constFind(id);
        // The stored item is compared by value with the new one; only a new or changed item goes
        // through entry().
        lists::KeyedList::Entry row{
            id, before != drawn_.cend() && before->item == item ? before->data : entry(item).data};
        // The row data is copied into the cache before the row is moved into the list; the other
        // way round would cache an emptied map.
        drawn.insert(id, {item, row.data});
        next.append(std::move(row));
    }
    // Replacing the whole cache also forgets the ids that left the list.
    drawn_ = std::move(drawn);
    rows_.update(std::move(next));
    emit summaryChanged();
    askFolder();
}

void DownloadsModel::askFolder() {
    if (folderAsked_) {
        folderAgain_ = true;
        return;
    }
    folderAsked_ = true;
    std::weak_ptr<bool> alive = alive_;
    env_.core.call(names::cmd::downloads_folder, {},
                   [this, alive](tl::expected<QJsonValue, QString> reply) {
                       if (alive.expired()) return;
                       // Cleared before the repeat below, since askFolder() would otherwise only
                       // set folderAgain_ and no request would go out. Three redraws during one
                       // request thus lead to a single further one.
                       folderAsked_ = false;
                       std::optional<QString> folder;
                       // A failed reply, or one that is not text, leaves folder empty, which takes
                       // the folder part out of the summary.
                       if (reply && reply->isString()) folder = reply->toString();
                       if (folder != folder_) {
                           folder_ = std::move(folder);
                           emit summaryChanged();
                       }
                       if (folderAgain_) {
                           folderAgain_ = false;
                           askFolder();
                       }
                   });
}

QString DownloadsModel::summary() const {
    // The namespace is needed: inside the class, the plain name finds this member and not the free
    // function.
    return downloads::summary(items_, folder_);
}

std::optional<QJsonObject> DownloadsModel::item(const QString& id) const {
    for (const QJsonValue& v : items_)
        if (v.toObject().value("id").toString() == id) return v.toObject();
    return std::nullopt;
}

void DownloadsModel::act(const QString& id, const QString& action) {
    using Step = void (DownloadsModel::*)(const QJsonObject&);
    static const std::array<std::pair<const char*, Step>, 6> steps{{
        {"play", &DownloadsModel::play},
        {"show", &DownloadsModel::show},
        {"pause", &DownloadsModel::pause},
        {"resume", &DownloadsModel::resume},
        {"retry", &DownloadsModel::retry},
        {"remove", &DownloadsModel::remove},
    }};
    // The row may have left the list since it was drawn; then, as for an unknown action name,
    // nothing happens.
    const auto found = item(id);
    if (!found) return;
    for (const auto& [name, step] : steps)
        if (action == QLatin1String(name)) return (this->*step)(*found);
}

void DownloadsModel::show(const QJsonObject& item) {
    env_.core.send(names::cmd::downloads_show, {{"path", item.value("path").toString()}});
}

void DownloadsModel::pause(const QJsonObject& item) {
    env_.core.send(names::cmd::downloads_pause, {{"id", item.value("id").toString()}});
}

void DownloadsModel::resume(const QJsonObject& item) {
    env_.core.send(names::cmd::downloads_resume, {{"id", item.value("id").toString()}});
}

void DownloadsModel::remove(const QJsonObject& item) {
    env_.core.send(names::cmd::downloads_remove, {{"id", item.value("id").toString()}});
}

void DownloadsModel::play(const QJsonObject& item) {
    // Shaped like a successful start answer, with the local path as the url and no headers, so the
    // player opens without a request to the core.
    const QJsonObject start{{"ok", true},
                            {"url", item.value("path").toString()},
                            {"title", QString::fromUtf8(streams::PlayStarter::kLocalTitle)},
                            {"headers", QJsonObject()}};
    env_.nav.push(player::route(env_.host, start, item.value("meta").toObject(),
                                item.value("videoId").toString(),
                                json::text(item.value("episodeLabel"))));
}

void DownloadsModel::retry(const QJsonObject& item) {
    const QString id = item.value("id").toString();
    // The choice rests on the error's wording, and the match is case-sensitive: without "expired"
    // in it, the download resumes at once with its id alone.
    if (!json::text(item.value("error")).contains(QLatin1String("expired"))) return resume(item);
    streams::PlayStarter::Request request;
    request.meta = item.value("meta").toObject();
    request.videoId = item.value("videoId").toString();
    request.fallback = true;
    std::weak_ptr<bool> alive = alive_;
    // The id is captured by value because item is only a reference and the answer may come later.
    // Whatever the answer, one resume is sent: with the new url and headers, or with the id alone.
    env_.starter.start(std::move(request), [this, alive, id](const QJsonObject& answer) {
        if (alive.expired()) return;
        const PlayStart fresh(answer);
        if (fresh.ok() && !fresh.url().isEmpty()) {
            env_.core.send(
                names::cmd::downloads_resume,
                {{"id", id}, {"url", fresh.url()}, {"headers", headersObject(fresh.headers())}});
        } else {
            env_.core.send(names::cmd::downloads_resume, {{"id", id}});
        }
    });
}

void DownloadsModel::chooseFolder() {
    std::weak_ptr<bool> alive = alive_;
    picker_->pickFrom(
        QString::fromLatin1(kAcceptLabel), folder_.value_or(QString()),
        [this, alive](std::optional<QString> folder) {
            // Leaving the picker sends nothing. A choice is not stored in folder_ here; the
            // summary follows once a settings event makes askFolder() run.
            if (alive.expired() || !folder) return;
            env_.core.send(names::cmd::player_set, {{"key", "downloadFolder"}, {"value", *folder}});
        });
}

} // namespace vt::downloads
