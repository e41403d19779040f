#pragma once
// PcGameModel: one PC game's page. It finds the route's game and its open job anew in every
// state and makes the page's buttons (by the job and the game: Play, Stop, Install, Resume,
// Pause, Cancel, Remove from queue, Downloads, then Update, Verify and repair, Uninstall and
// Store page), the facts and the job's progress line. Each action is one command with the
// game's store and id; while one runs the page is busy and Play, Install, Update, Verify and
// repair and Uninstall do nothing. A failed command, and every failure of a game that ended
// while the page is open, asks the page for a notice. Replies that come after the page has gone
// are dropped.
//
// QML: PcGameModel { store; gameId } then found, game (map), job (map, empty when none),
// buttons (list of {key, title, icon, primary}), busy, statusTag, infoLine, progressLine,
// progress, thirdPartyLine, facts (list of {label, value}); act(key), install(folder),
// uninstall(); signals noticeRequested(title, body), installRequested(),
// uninstallRequested(title).
//
// PcInstallModel: the install dialog's sizes and folder. It starts from the state's install
// folder and asks "pcgames.installInfo"; the reply's folder is taken only while the user has not
// picked one in this dialog.

#include "features/pcgames/pc_data.h"
#include "frame/feature_env.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

namespace vt::pcgames {

class PcGamesStore;

// One button of a PC games screen as QML draws it: {key, title, icon, primary}.
QVariantMap actionButton(const char* key, const char* title, const char* icon,
                         bool primary = false);

class PcGameModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The route: which game the page is for.
    Q_PROPERTY(QString store READ store WRITE setStore NOTIFY routeChanged)
    Q_PROPERTY(QString gameId READ gameId WRITE setGameId NOTIFY routeChanged)
    // The game's record.
    Q_PROPERTY(bool found READ found NOTIFY gameChanged)
    Q_PROPERTY(QVariantMap game READ game NOTIFY gameChanged)
    Q_PROPERTY(QString thirdPartyLine READ thirdPartyLine NOTIFY gameChanged)
    Q_PROPERTY(QVariantList facts READ facts NOTIFY gameChanged)
    // What the game's state says: installed, playing, what went wrong.
    Q_PROPERTY(QString statusTag READ statusTag NOTIFY statusChanged)
    Q_PROPERTY(QString infoLine READ infoLine NOTIFY statusChanged)
    Q_PROPERTY(QString problemLine READ problemLine NOTIFY statusChanged)
    // The open job and its progress.
    Q_PROPERTY(QVariantMap job READ job NOTIFY jobChanged)
    Q_PROPERTY(QString progressLine READ progressLine NOTIFY jobChanged)
    Q_PROPERTY(double progress READ progress NOTIFY jobChanged)
    Q_PROPERTY(QVariantList buttons READ buttons NOTIFY buttonsChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

  public:
    explicit PcGameModel(QObject* parent = nullptr);
    explicit PcGameModel(FeatureEnv& env, QObject* parent = nullptr);
    ~PcGameModel() override;

    QString store() const { return store_; }
    void setStore(const QString& store);
    QString gameId() const { return id_; }
    void setGameId(const QString& id);
    bool found() const { return game_ != nullptr; }
    QVariantMap game() const;
    QVariantMap job() const;
    // Changes only when the set of buttons does, so the focused one stays while busy turns or a
    // job's progress moves.
    QVariantList buttons() const { return buttons_; }
    bool busy() const { return busy_; }
    QString statusTag() const;
    QString infoLine() const;
    QString progressLine() const;
    double progress() const;
    QString thirdPartyLine() const;
    // What went wrong last with this game, said on its page: its last job failed, or it
    // closed right after its launch (within kQuickEndMs) without a word from its tool.
    QString problemLine() const;
    QVariantList facts() const;
    static constexpr int kQuickEndMs = 10'000;

    // A button's action by its key ("play", "stop", "install", ...).
    Q_INVOKABLE void act(const QString& key);
    Q_INVOKABLE void install(const QString& folder);
    Q_INVOKABLE void uninstall();
    // The answer to cancelRequested: the job is cancelled.
    Q_INVOKABLE void cancel();

    // The job's details: percent, amount, speed and time left, those present.
    static QStringList jobDetails(const PcDownload& job);

  signals:
    void routeChanged();
    void gameChanged();
    void statusChanged();
    void jobChanged();
    void buttonsChanged();
    void busyChanged();
    void noticeRequested(const QString& title, const QString& body);
    void installRequested();
    void uninstallRequested(const QString& title);
    // Cancel on a started job asks first; cancel() answers yes.
    void cancelRequested(const QString& title, const QString& body, const QString& keep,
                         const QString& confirm);

  private:
    // One button of the page: its look, and the command it sends with the game's store and id
    // or the page's own step; whether it waits while a command runs.
    struct Action {
        const char* key;
        const char* title;
        const char* icon;
        bool primary;
        const char* command; // null: step
        void (PcGameModel::*step)();
        bool waits;
    };
    static const Action kActions[];
    static const Action* action(const QString& key);
    static QVariantMap button(const char* key);
    void askInstall();
    void askUninstall();
    void askCancel();
    void play();
    void stop();
    void openDownloads();
    void openStorePage();

    void find();
    // Each group notifies when its values differ from the ones it last told.
    void tell();
    void setBusy(bool busy);
    // One command of the page, with the game's store and id and the extras.
    void call(const QString& command, const QJsonObject& extra = {},
              std::function<void()> done = {});
    QJsonObject args() const;
    bool storePageShown() const;
    QVariantList makeButtons() const;

    FeatureEnv& env_;
    PcGamesStore& source_;
    std::shared_ptr<const PcData> data_;
    QString store_;
    QString id_;
    const PcGame* game_ = nullptr;
    const PcDownload* job_ = nullptr;
    bool busy_ = false;
    qint64 launchedUs_ = -1; // when Play was last pressed; -1 none
    bool stopping_ = false;  // Stop was pressed since
    QString endNote_;
    QVariantList buttons_;
    QVariantList gameTold_;
    QVariantList statusTold_;
    QVariantList jobTold_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class PcInstallModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The size query and its answer.
    Q_PROPERTY(bool loading READ loading NOTIFY sizesChanged)
    Q_PROPERTY(QString downloadSize READ downloadSize NOTIFY sizesChanged)
    Q_PROPERTY(QString diskSize READ diskSize NOTIFY sizesChanged)
    Q_PROPERTY(QString errorLine READ errorLine NOTIFY sizesChanged)
    // Where it installs.
    Q_PROPERTY(QString folder READ folder NOTIFY folderChanged)
    Q_PROPERTY(bool canInstall READ canInstall NOTIFY folderChanged)
    // The store's tool isn't in place and can't be fetched: Install isn't offered.
    Q_PROPERTY(bool toolMissing READ toolMissing NOTIFY folderChanged)

  public:
    using Picker =
        std::function<void(const QString& start, std::function<void(std::optional<QString>)> done)>;
    explicit PcInstallModel(QObject* parent = nullptr);
    PcInstallModel(FeatureEnv& env, Picker picker, QObject* parent = nullptr);
    ~PcInstallModel() override;

    bool loading() const { return loading_; }
    QString downloadSize() const { return pcSize(download_); }
    QString diskSize() const { return pcSize(disk_); }
    QString errorLine() const { return error_; }
    QString folder() const { return folder_; }
    bool canInstall() const { return !folder_.isEmpty() && !toolMissing_; }
    bool toolMissing() const { return toolMissing_; }

    // Opens for that game: the state's install folder, and the size query.
    Q_INVOKABLE void start(const QString& store, const QString& id);
    // The system's folder picker, from the shown folder.
    Q_INVOKABLE void changeFolder();

  signals:
    void sizesChanged();
    void folderChanged();

  private:
    void setFolder(const QString& folder);

    FeatureEnv& env_;
    Picker picker_;
    bool loading_ = true;
    std::optional<qint64> download_;
    std::optional<qint64> disk_;
    QString error_;
    QString folder_;
    bool picked_ = false; // the user chose the folder in this dialog
    bool toolMissing_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vt::pcgames
