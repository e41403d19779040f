/*
 * Shows the store's download list as keyed rows for a QML list and turns presses on those rows
 * into core commands. Each change of the store replaces the held snapshot and rebuilds every row.
 * No action edits a row itself, so what a command did shows only when a later snapshot arrives.
 * One table ties a button's key to the job status that shows it and the command it sends, and both
 * the row builder and the press handler read it.
 */
#include "features/pcgames/pc_downloads_model.h"

#include "features/pcgames/pc_game_model.h"
#include "features/pcgames/pc_games_store.h"
#include "features/pcgames/pc_routes.h"
#include "vantrel_names.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

namespace vt::pcgames {

namespace {

bool running(const PcDownload& j) {
    return j.status == QLatin1String("running");
}
bool paused(const PcDownload& j) {
    return j.status == QLatin1String("paused");
}
bool queued(const PcDownload& j) {
    return j.status == QLatin1String("queued");
}
// act() compares a table row's test with this very function to recognise Cancel, so a second
// button using it would ask the cancel question too.
bool stoppable(const PcDownload& j) {
    return running(j) || paused(j);
}
bool failed(const PcDownload& j) {
    return j.status == QLatin1String("failed");
}
// The opposite of open(), so a failed job counts as finished and gets both "Try again" and
// "Remove".
bool finished(const PcDownload& j) {
    return !j.open();
}

// A row's buttons, in this order, each shown while its job is so; the command goes with the
// job's store and id. "Try again" has none of its own: it runs the job's action again.
struct JobAction {
    const char* key;
    const char* title;
    const char* icon;
    bool (*shown)(const PcDownload&);
    // Null makes act() look the command up from the failed job's action.
    const char* command;
};
constexpr JobAction kJobActions[] = {
    {"pause", "Pause", "pause", running, names::cmd::pcgames_pause},
    {"resume", "Resume", "play", paused, names::cmd::pcgames_resume},
    {"remove", "Remove from queue", "close", queued, names::cmd::pcgames_cancel},
    {"cancel", "Cancel", "close", stoppable, names::cmd::pcgames_cancel},
    {"retry", "Try again", "refresh", failed, nullptr},
    {"clear", "Remove", "delete", finished, names::cmd::pcgames_clearDownloads},
};

// The commands a failed job's action runs again by; the first for any other action, since the
// state's action never names any other command.
constexpr std::array<std::pair<const char*, const char*>, 3> kRetryCommands{{
    {"install", names::cmd::pcgames_install},
    {"update", names::cmd::pcgames_update},
    {"repair", names::cmd::pcgames_repair},
}};

QString retryCommand(const QString& action) {
    for (const auto& [name, command] : kRetryCommands)
        if (action == QLatin1String(name)) return QString::fromLatin1(command);
    return QString::fromLatin1(kRetryCommands[0].second);
}

// A running job gets pause and cancel, a paused one resume and cancel, a queued one only remove.
QVariantList buttonsFor(const PcDownload& job) {
    QVariantList out;
    for (const JobAction& a : kJobActions)
        if (a.shown(job)) out << actionButton(a.key, a.title, a.icon);
    return out;
}

enum class Group { downloading, queued, completed };

// Running must be tested first, since a running job is open as well; paused jobs then fall in with
// the queued ones.
Group groupOf(const PcDownload& job) {
    if (running(job)) return Group::downloading;
    if (job.open()) return Group::queued;
    return Group::completed;
}

} // namespace

PcDownloadsModel::PcDownloadsModel(QObject* parent) : PcDownloadsModel(programEnv(), parent) {}

PcDownloadsModel::PcDownloadsModel(FeatureEnv& env, QObject* parent)
    : QObject(parent), env_(env), store_(PcGamesStore::of(env)), data_(store_.data()) {
    connect(&store_, &PcGamesStore::changed, this, [this] {
        // The snapshot is swapped before the rows are built, since rebuild() and the getters read
        // only data_.
        data_ = store_.data();
        rebuild();
    });
    rebuild();
}

bool PcDownloadsModel::canClear() const {
    for (const PcDownload& d : data_->downloads())
        if (!d.open()) return true;
    return false;
}

QString PcDownloadsModel::statusLine(const PcDownload& job, bool stalled) {
    const QStringList details = running(job) ? PcGameModel::jobDetails(job) : QStringList();
    const QString label = jobLabel(job, stalled);
    if (!details.isEmpty())
        return label + QStringLiteral("  ·  ") + details.join(QStringLiteral("  ·  "));
    // A running job with no percent, amount, speed or ETA yet shows its label alone.
    if (running(job)) return label;
    return job.statusLabel() + QStringLiteral(" · ") + actionVerb(job.action).toLower();
}

// Goes through the jobs once per group and adds a heading only at the group's first job, so an
// empty group leaves no heading.
void PcDownloadsModel::rebuild() {
    QList<lists::KeyedList::Entry> rows;
    QHash<QString, int> seen; // one game may have a finished job and an open one
    bool first = true;
    const std::pair<Group, const char*> groups[] = {{Group::downloading, "Downloading"},
                                                    {Group::queued, "Queued"},
                                                    {Group::completed, "Completed"}};
    for (const auto& [group, heading] : groups) {
        bool headed = false;
        for (const PcDownload& job : data_->downloads()) {
            if (groupOf(job) != group) continue;
            if (!headed) {
                rows.push_back({QStringLiteral("heading:") + QLatin1String(heading),
                                {{"kind", "heading"}, {"title", QLatin1String(heading)}}});
                headed = true;
            }
            QVariantMap e = job.toMap();
            e["kind"] = QStringLiteral("job");
            e["statusLine"] = statusLine(job, store_.stalled(job));
            e["error"] = plainError(job.error);
            e["failed"] = failed(job);
            // 42.5 percent becomes 0.425; an unknown percent becomes 0.
            e["share"] = job.percent ? *job.percent / 100.0 : 0.0;
            e["buttons"] = buttonsFor(job);
            // True for one row only: the first job of the whole list, whichever group it is in.
            e["first"] = std::exchange(first, false);
            const QString key = job.key();
            // Two jobs of game "gog:7" become "job:gog:7:0" and "job:gog:7:1". The number follows
            // row order, so an open job is numbered before a finished one of the same game.
            rows.push_back({QStringLiteral("job:%1:%2").arg(key).arg(seen[key]++), e});
        }
    }
    // Rows go in before the signal, so whoever answers changed() finds them up to date.
    rows_.update(std::move(rows));
    emit changed();
}

void PcDownloadsModel::act(const QString& store, const QString& id, const QString& key) {
    const auto a =
        std::find_if(std::begin(kJobActions), std::end(kJobActions),
                     [&](const JobAction& row) { return key == QLatin1String(row.key); });
    if (a == std::end(kJobActions)) return;
    const QJsonObject args{{"store", store}, {"id", id}};
    // Cancel only asks here, and cancel() sends the command. If the job has ended or gone back to
    // the queue since the row was drawn, nothing is asked.
    if (a->shown == stoppable) {
        for (const PcDownload& job : data_->downloads()) {
            if (job.store != store || job.id != id || !stoppable(job)) continue;
            const CancelQuestion q = cancelQuestion(job, job.title);
            return emit cancelRequested(store, id, q.title, q.body, q.keep, q.confirm);
        }
        return;
    }
    if (a->command) return env_.core.send(QString::fromLatin1(a->command), args);
    // The action to repeat comes from the game's first failed job in the snapshot; when none is
    // left, nothing is sent.
    for (const PcDownload& job : data_->downloads()) {
        if (job.store != store || job.id != id || !failed(job)) continue;
        // One command: the core drops the game's failed job before it queues the new one.
        return env_.core.send(retryCommand(job.action), args);
    }
}

void PcDownloadsModel::cancel(const QString& store, const QString& id) {
    env_.core.send(names::cmd::pcgames_cancel, {{"store", store}, {"id", id}});
}

// Sends the same command as a row's "Remove", but without naming a game.
void PcDownloadsModel::clearAll() {
    env_.core.send(names::cmd::pcgames_clearDownloads, {});
}

void PcDownloadsModel::openGame(const QString& store, const QString& id) {
    env_.nav.push(new PcGameRoute(store, id));
}

} // namespace vt::pcgames
