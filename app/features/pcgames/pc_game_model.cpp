#include "pc_game_model.h"

#include "json_read.h"
#include "pc_games_store.h"
#include "pc_routes.h"
#include "pick_folder.h"
#include "web_links.h"

namespace vt::pcgames {

namespace {

const QString kDot = QStringLiteral("  ·  ");

QVariantMap fact(const char* label, const QString& value) {
    return {{"label", QLatin1String(label)}, {"value", value}};
}

} // namespace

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
        data_ = source_.data();
        find();
    });
    // Whichever game ended: the couch sees why, whatever page is open.
    connect(&source_, &PcGamesStore::gameErrors, this, [this](const QString& error) {
        emit noticeRequested(QStringLiteral("The game didn't start"), error);
    });
}

PcGameModel::~PcGameModel() {
    *alive_ = false;
}

void PcGameModel::setStore(const QString& store) {
    if (store == store_) return;
    store_ = store;
    find();
}

void PcGameModel::setGameId(const QString& id) {
    if (id == id_) return;
    id_ = id;
    find();
}

void PcGameModel::find() {
    game_ = data_->game(store_, id_);
    job_ = game_ ? data_->downloadFor(*game_) : nullptr;
    emit changed();
    if (QVariantList next = makeButtons(); next != buttons_) {
        buttons_ = std::move(next);
        emit buttonsChanged();
    }
}

QVariantMap PcGameModel::game() const {
    if (!game_) return {};
    QVariantMap m = game_->toMap();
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

QVariantList PcGameModel::makeButtons() const {
    if (!game_) return {};
    QVariantList out;
    if (!job_) {
        if (game_->playing)
            out << actionButton("stop", "Stop", "power", true);
        else if (game_->installed)
            out << actionButton("play", "Play", "play", true);
        else
            out << actionButton("install", "Install", "download", true);
    } else if (job_->status == QLatin1String("paused")) {
        out << actionButton("resume", "Resume", "play", true)
            << actionButton("cancel", "Cancel", "close")
            << actionButton("downloads", "Downloads", "download");
    } else if (job_->status == QLatin1String("running")) {
        out << actionButton("pause", "Pause", "pause", true)
            << actionButton("cancel", "Cancel", "close")
            << actionButton("downloads", "Downloads", "download");
    } else {
        out << actionButton("remove", "Remove from queue", "close")
            << actionButton("downloads", "Downloads", "download");
    }
    if (game_->installed && game_->updateAvailable && !job_)
        out << actionButton("update", "Update", "arrowUp");
    if (game_->installed && !job_ && !game_->playing)
        out << actionButton("repair", "Verify and repair", "sliders")
            << actionButton("uninstall", "Uninstall", "delete");
    if (storePageShown()) out << actionButton("store", "Store page", "openNew");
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
    parts << (game_->playing ? QStringLiteral("Playing now") : pcPlaytime(game_->minutesPlayed));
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
    return details.isEmpty() ? job_->statusLabel()
                             : job_->statusLabel() + kDot + details.join(kDot);
}

double PcGameModel::progress() const {
    return job_ && job_->percent ? *job_->percent / 100.0 : 0.0;
}

QString PcGameModel::thirdPartyLine() const {
    if (!game_ || game_->thirdParty.isNull()) return {};
    return QStringLiteral("This game is installed through ") + game_->thirdParty +
           QStringLiteral(", which Epic hands it over to.");
}

QVariantList PcGameModel::facts() const {
    if (!game_) return {};
    QVariantList out{fact("Store", game_->storeName())};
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
    // The ones that start something wait for the running command; stop, pause, resume and
    // cancel may be pressed again.
    static const QStringList waits{"play", "install", "update", "repair", "uninstall"};
    if (busy_ && waits.contains(key)) return;
    if (key == QLatin1String("play")) return call(QStringLiteral("pcgames.launch"));
    if (key == QLatin1String("stop")) return call(QStringLiteral("pcgames.stop"));
    if (key == QLatin1String("pause")) return call(QStringLiteral("pcgames.pause"));
    if (key == QLatin1String("resume")) return call(QStringLiteral("pcgames.resume"));
    if (key == QLatin1String("cancel") || key == QLatin1String("remove"))
        return call(QStringLiteral("pcgames.cancel"));
    if (key == QLatin1String("update")) return call(QStringLiteral("pcgames.update"));
    if (key == QLatin1String("repair")) return call(QStringLiteral("pcgames.repair"));
    if (key == QLatin1String("install")) {
        if (game_) emit installRequested();
        return;
    }
    if (key == QLatin1String("uninstall")) {
        if (game_) emit uninstallRequested(QStringLiteral("Uninstall ") + game_->title + u'?');
        return;
    }
    if (key == QLatin1String("downloads")) return env_.nav.push(new PcDownloadsRoute);
    if (key == QLatin1String("store") && storePageShown()) env_.openUrl(game_->storeUrl);
}

void PcGameModel::install(const QString& folder) {
    if (folder.isEmpty()) return;
    call(QStringLiteral("pcgames.install"), {{"path", folder}});
}

void PcGameModel::uninstall() {
    call(QStringLiteral("pcgames.uninstall"));
}

void PcGameModel::call(const QString& command, const QJsonObject& extra) {
    busy_ = true;
    emit changed();
    QJsonObject a = args();
    for (auto it = extra.begin(); it != extra.end(); ++it)
        a.insert(it.key(), it.value());
    std::weak_ptr<bool> alive = alive_;
    env_.core.call(command, a, [this, alive](tl::expected<QJsonValue, QString> r) {
        if (alive.expired()) return;
        if (!r) emit noticeRequested(QStringLiteral("Something went wrong"), r.error());
        busy_ = false;
        emit changed();
    });
}

// ---- the install dialog ----------------------------------------------------------------

PcInstallModel::PcInstallModel(QObject* parent)
    : PcInstallModel(
          programEnv(),
          [this](const QString& start, std::function<void(std::optional<QString>)> done) {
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

void PcInstallModel::start(const QString& store, const QString& id) {
    folder_ = PcGamesStore::of(env_).installDir();
    loading_ = true;
    emit changed();
    std::weak_ptr<bool> alive = alive_;
    env_.core.call(QStringLiteral("pcgames.installInfo"), {{"store", store}, {"id", id}},
                   [this, alive](tl::expected<QJsonValue, QString> r) {
                       if (alive.expired()) return;
                       loading_ = false;
                       if (!r) {
                           error_ = QStringLiteral("Couldn't read the install size: ") + r.error();
                       } else {
                           const QJsonObject o = r->toObject();
                           download_ = json::integer(o.value("downloadSize"));
                           disk_ = json::integer(o.value("diskSize"));
                           // A folder the user picked meanwhile is theirs, not the core's.
                           const QString dir = json::text(o.value("dir"));
                           if (!dir.isNull() && !picked_) folder_ = dir;
                       }
                       emit changed();
                   });
}

void PcInstallModel::changeFolder() {
    std::weak_ptr<bool> alive = alive_;
    picker_(folder_, [this, alive](std::optional<QString> folder) {
        if (alive.expired() || !folder || folder->isEmpty()) return;
        folder_ = *folder;
        picked_ = true;
        emit changed();
    });
}

} // namespace vt::pcgames
