/*
 * Presents one game and its open job to the game page, runs the page's buttons, and feeds the
 * install dialog with sizes and a folder. A new route or a new snapshot goes through find(), which
 * looks the game and job up again; tell() then signals only the groups of values that differ from
 * those last told. A press goes through act() to a table row that either sends a command or runs a
 * step, and some steps only ask a question whose answer comes back as another call. Replies from
 * the core may arrive after a model is gone, so their callbacks check a weak pointer first.
 */
#include "features/pcgames/pc_game_model.h"

#include "bridge/json_read.h"
#include "controls/pick_folder.h"
#include "features/pcgames/pc_games_store.h"
#include "features/pcgames/pc_routes.h"
#include "frame/told.h"
#include "input/web_links.h"
#include "vantrel_names.h"

#include <vector>

namespace vt::pcgames {

namespace {

const QString kDot = QStringLiteral("  ·  ");

QVariantMap fact(const char* label, const QString& value) {
    return {{"label", QLatin1String(label)}, {"value", value}};
}

} // namespace

// Shared by the game page and the queue's rows, so both give QML the same map; the key is what
// act() gets back on a press.
QVariantMap actionButton(const char* key, const char* title, const char* icon, bool primary) {
    return {{"key", QLatin1String(key)},
            {"title", QString::fromUtf8(title)},
            {"icon", QLatin1String(icon)},
            {"primary", primary}};
}

PcGameModel::PcGameModel(QObject* parent) : PcGameModel(programEnv(), parent) {}

PcGameModel::PcGameModel(FeatureEnv& env, QObject* parent)
    : QObject(parent), env_(env), source_(PcGamesStore::of(env)), data_(source_.data()) {
    connect(&source_, &PcGamesStore::changed, this, [this] {
        // game_ and job_ point into the snapshot data_ holds. Replacing it may free the old one,
        // so find() must run before anything reads them again.
        data_ = source_.data();
        find();
    });
    // Whichever game ended: the couch sees why, whatever page is open.
    connect(&source_, &PcGamesStore::gameErrors, this, [this](const QString& error) {
        emit noticeRequested(QStringLiteral("The game didn't start"), plainError(error));
    });
    // This game closed right after Play with no error from its tool: the page says so.
    connect(&source_, &PcGamesStore::gameEnded, this,
            [this](const QString& store, const QString& id, const QString& error) {
                // Ends of other games are ignored, and so is an end with no launch from this page
                // being timed, which a negative launchedUs_ marks.
                if (store != store_ || id != id_ || launchedUs_ < 0) return;
                // The clock counts microseconds and the limit is in milliseconds, hence the factor
                // 1000, widened first so the product can't overflow an int. An end the user asked
                // for with Stop is never quick.
                const bool quick =
                    env_.clock.nowUs() - launchedUs_ < qint64(kQuickEndMs) * 1000 && !stopping_;
                // The launch is used up, so a second report of the same end changes nothing.
                launchedUs_ = -1;
                endNote_ = quick && error.isNull()
                               ? QStringLiteral("The game closed right after it started. If no "
                                                "window opened, try Verify and repair.")
                               : QString();
                // Only endNote_ changed, so telling is enough; the game and job pointers still
                // hold.
                tell();
            });
    tell(); // the starting values, told to no one yet
}

PcGameModel::~PcGameModel() {
    *alive_ = false;
}

// Store and id are set one after the other, so find() may run once with a new store and the old
// id. It then normally finds no game, and the getters give empty values until the second setter
// runs.
void PcGameModel::setStore(const QString& store) {
    if (store == store_) return;
    store_ = store;
    emit routeChanged();
    find();
}

void PcGameModel::setGameId(const QString& id) {
    if (id == id_) return;
    id_ = id;
    emit routeChanged();
    find();
}

// Must run whenever data_, store_ or id_ changes. A game that isn't in the state leaves both
// pointers null, which the getters check for.
void PcGameModel::find() {
    game_ = data_->game(store_, id_);
    // Only an open job counts here; a finished one shows through problemLine() instead.
    job_ = game_ ? data_->downloadFor(*game_) : nullptr;
    tell();
    // Buttons are compared as a whole, so a post that only moves progress doesn't make the page
    // build them again.
    if (QVariantList next = makeButtons(); next != buttons_) {
        buttons_ = std::move(next);
        emit buttonsChanged();
    }
}

void PcGameModel::tell() {
    // A state that moved only a job's progress leaves the record and the status lines alone.
    if (changedSince(gameTold_, {found(), game(), thirdPartyLine(), facts()})) emit gameChanged();
    // problemLine() can return endNote_, so a quick end reaches the page through this group.
    if (changedSince(statusTold_, {statusTag(), infoLine(), problemLine()})) emit statusChanged();
    if (changedSince(jobTold_, {job(), progressLine(), progress()})) emit jobChanged();
}

void PcGameModel::setBusy(bool busy) {
    if (busy == busy_) return;
    busy_ = busy;
    emit busyChanged();
}

QVariantMap PcGameModel::game() const {
    if (!game_) return {};
    QVariantMap m = game_->toMap();
    // Null means the state has no such picture; the cover then stands in, both here and for the
    // box art.
    m["background"] = game_->artBackground.isNull() ? game_->artCover : game_->artBackground;
    m["boxArt"] = game_->artSquare.isNull() ? game_->artCover : game_->artSquare;
    return m;
}

QVariantMap PcGameModel::job() const {
    return job_ ? job_->toMap() : QVariantMap();
}

bool PcGameModel::storePageShown() const {
    // A store tool writes this address; only a web page is handed to the desktop's opener.
    return game_ && input::WebLinks::isWebLink(game_->storeUrl);
}

// The page's buttons; "Remove from queue" and Cancel send the same command.
const PcGameModel::Action PcGameModel::kActions[] = {
    {"stop", "Stop", "stop", true, nullptr, &PcGameModel::stop, false},
    {"play", "Play", "play", true, nullptr, &PcGameModel::play, true},
    {"install", "Install", "download", true, nullptr, &PcGameModel::askInstall, true},
    {"resume", "Resume", "play", true, names::cmd::pcgames_resume, nullptr, false},
    {"pause", "Pause", "pause", true, names::cmd::pcgames_pause, nullptr, false},
    {"cancel", "Cancel", "close", false, nullptr, &PcGameModel::askCancel, false},
    {"remove", "Remove from queue", "close", false, names::cmd::pcgames_cancel, nullptr, false},
    {"downloads", "Downloads", "download", false, nullptr, &PcGameModel::openDownloads, false},
    {"update", "Update", "arrowUp", false, names::cmd::pcgames_update, nullptr, true},
    {"repair", "Verify and repair", "wrench", false, names::cmd::pcgames_repair, nullptr, true},
    {"uninstall", "Uninstall", "delete", false, nullptr, &PcGameModel::askUninstall, true},
    {"store", "Store page", "openNew", false, nullptr, &PcGameModel::openStorePage, false},
};

// Null for an unknown key, which act() ignores.
const PcGameModel::Action* PcGameModel::action(const QString& key) {
    for (const Action& a : kActions)
        if (key == QLatin1String(a.key)) return &a;
    return nullptr;
}

// The key must be one from kActions, since the result is used without a check; makeButtons()
// passes only such keys.
QVariantMap PcGameModel::button(const char* key) {
    const Action* a = action(QLatin1String(key));
    return actionButton(a->key, a->title, a->icon, a->primary);
}

// An installed, idle game with an update and a web store page gets play, update, repair, uninstall
// and store. While its job runs it gets pause, cancel, downloads and store.
QVariantList PcGameModel::makeButtons() const {
    if (!game_) return {};
    // The first buttons by the open job, else by the game.
    std::vector<const char*> keys;
    // Playing is tested before installed, so a running game offers Stop and not Play.
    if (!job_)
        keys = {game_->playing ? "stop" : game_->installed ? "play" : "install"};
    else if (job_->status == QLatin1String("paused"))
        keys = {"resume", "cancel", "downloads"};
    else if (job_->status == QLatin1String("running"))
        keys = {"pause", "cancel", "downloads"};
    else
        keys = {"remove", "downloads"};
    if (game_->installed && game_->updateAvailable && !job_) keys.push_back("update");
    // Unlike Update, these two are also hidden while the game is being played.
    if (game_->installed && !job_ && !game_->playing)
        keys.insert(keys.end(), {"repair", "uninstall"});
    if (storePageShown()) keys.push_back("store");
    QVariantList out;
    for (const char* key : keys)
        out << button(key);
    return out;
}

QString PcGameModel::statusTag() const {
    if (!game_ || !game_->installed) return {};
    return game_->updateAvailable ? QStringLiteral("Update available")
                                  : QStringLiteral("Installed");
}

QString PcGameModel::infoLine() const {
    if (!game_) return {};
    QStringList parts;
    if (!game_->developer.isNull()) parts << game_->developer;
    parts << (game_->playing ? QStringLiteral("Playing now") : pcPlaytime(*game_));
    return parts.join(kDot);
}

QStringList PcGameModel::jobDetails(const PcDownload& job) {
    QStringList details;
    if (job.percent) details << QString::number(*job.percent, 'f', 1) + u'%';
    if (!job.downloaded.isNull()) details << job.downloaded;
    if (job.speed) details << QString::number(*job.speed, 'f', 1) + QStringLiteral(" MB/s");
    if (!job.eta.isNull()) details << QStringLiteral("ETA ") + job.eta;
    return details;
}

QString PcGameModel::progressLine() const {
    if (!job_) return {};
    const QStringList details = jobDetails(*job_);
    const QString label = jobLabel(*job_, source_.stalled(*job_));
    return details.isEmpty() ? label : label + kDot + details.join(kDot);
}

// A share from the job's percent, 42.5 giving 0.425; no job or no percent gives 0.
double PcGameModel::progress() const {
    return job_ && job_->percent ? *job_->percent / 100.0 : 0.0;
}

QString PcGameModel::thirdPartyLine() const {
    if (!game_ || game_->thirdParty.isNull()) return {};
    return QStringLiteral("This game is installed through ") + game_->thirdParty +
           QStringLiteral(", which Epic hands it over to.");
}

QString PcGameModel::problemLine() const {
    // An open job hides an earlier failure, so a retry clears the message as soon as it is queued.
    if (!game_ || job_) return {};
    // The game's last finished job, when it failed and nothing has finished after it.
    const PcDownload* last = nullptr;
    // The loop doesn't stop at a match, so the latest in the list wins: a failed install followed
    // by a completed one reports no failure.
    for (const PcDownload& d : data_->downloads())
        if (!d.open() && d.store == store_ && d.id == id_) last = &d;
    if (last && last->status == QLatin1String("failed")) {
        const QString noun = last->action == QLatin1String("update")   ? QStringLiteral("update")
                             : last->action == QLatin1String("repair") ? QStringLiteral("repair")
                                                                       : QStringLiteral("install");
        const QString why = plainError(last->error);
        return why.isEmpty() ? QStringLiteral("The %1 failed.").arg(noun)
                             : QStringLiteral("The %1 failed: %2").arg(noun, why);
    }
    // Reached when the last job didn't fail or there is none, so a failed job's message goes
    // before the note on a quick end.
    return endNote_;
}

QVariantList PcGameModel::facts() const {
    if (!game_) return {};
    QVariantList out{fact("Store", game_->storeName())};
    // An installed game of unknown size still gets this line, shown as "—", while a missing folder
    // or version drops its line.
    if (game_->installed) out << fact("Size", pcSize(game_->installSize));
    if (game_->installed && !game_->installPath.isNull()) out << fact("Folder", game_->installPath);
    if (!game_->version.isNull()) out << fact("Version", game_->version);
    out << fact("Offline", game_->canRunOffline ? QStringLiteral("Can be played offline")
                                                : QStringLiteral("Needs the internet"));
    return out;
}

QJsonObject PcGameModel::args() const {
    return {{"store", store_}, {"id", id_}};
}

void PcGameModel::act(const QString& key) {
    const Action* a = action(key);
    // The ones that start something wait for the running command; stop, pause, resume and
    // cancel may be pressed again.
    if (!a || (busy_ && a->waits)) return;
    // Each table row has either a command or a step, never both, so without a command the step is
    // set.
    if (a->command) return call(QString::fromLatin1(a->command));
    (this->*a->step)();
}

// A step and not a plain command, because the start time must be taken and an earlier Stop and
// note forgotten before the launch is sent.
void PcGameModel::play() {
    launchedUs_ = env_.clock.nowUs();
    stopping_ = false;
    endNote_.clear();
    call(names::cmd::pcgames_launch);
}

void PcGameModel::stop() {
    // Set before the command goes out, so an end that comes ahead of the reply isn't taken for a
    // failed start.
    stopping_ = true;
    // The core answers Stop once the game's processes have ended.
    std::weak_ptr<bool> alive = alive_;
    // Copied, since the page may show another game by the time the reply comes. The store is told
    // only when the command succeeded, as call() runs this callback on success alone.
    const QString store = store_, id = id_;
    PcGamesStore* source = &source_;
    call(names::cmd::pcgames_stop, {}, [alive, source, store, id] {
        if (!alive.expired()) source->stopped(store, id);
    });
}

// Sends nothing itself: the page puts the question, and cancel() sends the command on yes.
void PcGameModel::askCancel() {
    if (!job_ || !game_) return;
    const CancelQuestion q = cancelQuestion(*job_, game_->title);
    emit cancelRequested(q.title, q.body, q.keep, q.confirm);
}

void PcGameModel::cancel() {
    call(names::cmd::pcgames_cancel);
}

void PcGameModel::askInstall() {
    if (game_) emit installRequested();
}

void PcGameModel::askUninstall() {
    if (game_) emit uninstallRequested(QStringLiteral("Uninstall ") + game_->title + u'?');
}

void PcGameModel::openDownloads() {
    env_.nav.push(new PcDownloadsRoute);
}

void PcGameModel::openStorePage() {
    if (storePageShown()) env_.openUrl(game_->storeUrl);
}

// An empty folder means none was chosen, and nothing is sent.
void PcGameModel::install(const QString& folder) {
    if (folder.isEmpty()) return;
    call(names::cmd::pcgames_install, {{"path", folder}});
}

void PcGameModel::uninstall() {
    call(names::cmd::pcgames_uninstall);
}

// Every command of this page goes through here. The model is busy until the reply, which blocks
// the buttons marked as waiting. An error becomes a notice and skips done.
void PcGameModel::call(const QString& command, const QJsonObject& extra,
                       std::function<void()> done) {
    setBusy(true);
    QJsonObject a = args();
    // Extra values join the store and id; one with the same key would replace them.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        a.insert(it.key(), it.value());
    // Expires when the model is destroyed, so a late reply returns before it touches any member.
    std::weak_ptr<bool> alive = alive_;
    env_.core.call(command, a, [this, alive, done](tl::expected<QJsonValue, QString> r) {
        if (alive.expired()) return;
        if (!r)
            emit noticeRequested(QStringLiteral("Something went wrong"), plainError(r.error()));
        else if (done)
            done();
        setBusy(false);
    });
}

// ---- the install dialog ----------------------------------------------------------------

PcInstallModel::PcInstallModel(QObject* parent)
    : PcInstallModel(
          programEnv(),
          [this](const QString& start, std::function<void(std::optional<QString>)> done) {
              // This runs only when changeFolder() calls the picker, after construction, so
              // capturing this early does no harm.
              controls::pickFolder(this,
                                   {"Install folder", "Install here", start, "installFolderPicker"},
                                   std::move(done));
          },
          parent) {}

PcInstallModel::PcInstallModel(FeatureEnv& env, Picker picker, QObject* parent)
    : QObject(parent), env_(env), picker_(std::move(picker)) {}

PcInstallModel::~PcInstallModel() {
    *alive_ = false;
}

// Shows the folder already known at once, then asks the core for the sizes and a folder for this
// game.
void PcInstallModel::start(const QString& store, const QString& id) {
    setFolder(PcGamesStore::of(env_).installDir());
    loading_ = true;
    emit sizesChanged();
    std::weak_ptr<bool> alive = alive_;
    env_.core.call(names::cmd::pcgames_installInfo, {{"store", store}, {"id", id}},
                   [this, alive](tl::expected<QJsonValue, QString> r) {
                       if (alive.expired()) return;
                       loading_ = false;
                       if (!r) {
                           error_ = QStringLiteral("Couldn't read the install size: ") + r.error();
                       } else {
                           // A reply that isn't an object reads as an empty one.
                           const QJsonObject o = r->toObject();
                           download_ = json::integer(o.value("downloadSize"));
                           disk_ = json::integer(o.value("diskSize"));
                           // Without the store's tool: what to do instead, and no Install.
                           const QString missing = json::text(o.value("toolMissing"));
                           if (!missing.isNull()) {
                               error_ = missing;
                               toolMissing_ = true;
                               // The folder is the same here; the signal makes whatever is bound
                               // to it read again now that toolMissing_ is set.
                               emit folderChanged();
                           }
                           // A folder the user picked meanwhile is theirs, not the core's.
                           const QString dir = json::text(o.value("dir"));
                           if (!dir.isNull() && !picked_) setFolder(dir);
                       }
                       // Sent after success and failure alike, so the page always leaves its
                       // loading state.
                       emit sizesChanged();
                   });
}

void PcInstallModel::changeFolder() {
    std::weak_ptr<bool> alive = alive_;
    picker_(folder_, [this, alive](std::optional<QString> folder) {
        // No folder or an empty one means nothing was picked, and the current folder stays.
        if (alive.expired() || !folder || folder->isEmpty()) return;
        // Set even when the user picks the folder already shown, where setFolder() does nothing,
        // so a late reply from the core can't replace that choice.
        picked_ = true;
        setFolder(*folder);
    });
}

void PcInstallModel::setFolder(const QString& folder) {
    if (folder == folder_) return;
    folder_ = folder;
    emit folderChanged();
}

} // namespace vt::pcgames
