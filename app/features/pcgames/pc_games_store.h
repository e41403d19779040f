#pragma once
// PcGamesStore: the env's one copy of the PC games state. It starts from the bridge's last
// "pcgames", follows the event and asks "pcgames.state" once; a value that reads as a state
// replaces the current one whole, one that breaks a rule is refused and the old one stays.
// It relays the stores' sign-in steps ("pcgamesLogin", as they came) and the failures of games
// that ended ("pcgameEnded" with an error); when a game ends the window comes to the front.
// It also keeps the library's view between visits (filter, installed only, sort), for the
// process only.
//
// Two things the core's state can't say at once are kept here: a running job whose progress
// hasn't moved for kStallMs is stalled (checked every kStallCheckMs while a job runs); a game
// whose Stop has answered has no process left, so it no longer reads as playing, even before
// the core's watch notices and posts it.
//
// QML: PcGamesStore.stores (list of {id, name, label, signedIn, user, refreshing, error}),
// installDir, toolDownloading, anySignedIn, refreshing, activeDownloads; storeLabel(id),
// storeColour(id); signals logins(object), gameErrors(text). changed() says the state was
// replaced (the models read it whole); the properties notify by their groups, each only when
// its own values moved.

#include "features/pcgames/pc_data.h"
#include "frame/feature_env.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>

class QQmlEngine;
class QJSEngine;

namespace vt::pcgames {

struct PcRemembered {
    QString filter = QStringLiteral("all");
    bool installedOnly = false;
    PcSort sort = PcSort::title;
    bool operator==(const PcRemembered&) const = default;
};

class PcGamesStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The stores and their sign-in and reading.
    Q_PROPERTY(QVariantList stores READ stores NOTIFY storesChanged)
    Q_PROPERTY(bool anySignedIn READ anySignedIn NOTIFY storesChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY storesChanged)
    // Where games go, what is being fetched, the queue.
    Q_PROPERTY(QString installDir READ installDir NOTIFY downloadsChanged)
    Q_PROPERTY(QString toolDownloading READ toolDownloading NOTIFY downloadsChanged)
    Q_PROPERTY(int activeDownloads READ activeDownloads NOTIFY downloadsChanged)

  public:
    explicit PcGamesStore(FeatureEnv& env, QObject* parent = nullptr);
    ~PcGamesStore() override;
    static PcGamesStore& of(FeatureEnv& env);
    // QML's is the program's.
    static PcGamesStore* create(QQmlEngine*, QJSEngine*);

    // The current state; never null (empty, no store signed in, before the core's first one).
    std::shared_ptr<const PcData> data() const { return data_; }
    PcRemembered& remembered() { return remembered_; }

    static constexpr int kStallMs = 60'000;
    static constexpr int kStallCheckMs = 5'000;
    // A running job whose progress has stood still for kStallMs.
    bool stalled(const PcDownload& job) const { return stalled_.contains(job.key()); }
    // The game's Stop has answered: it isn't playing, until the core says it plays again.
    void stopped(const QString& store, const QString& id);

    QVariantList stores() const;
    QString installDir() const { return data_->installDir(); }
    QString toolDownloading() const { return data_->toolDownloading(); }
    bool anySignedIn() const { return data_->anySignedIn(); }
    bool refreshing() const { return data_->refreshing(); }
    int activeDownloads() const { return data_->activeDownloads(); }
    // A store's display name and colour (StoreBadge's).
    Q_INVOKABLE QString storeLabel(const QString& store) const { return storeName(store); }
    Q_INVOKABLE QString storeColour(const QString& store) const {
        return QString::fromLatin1(storeLook(store).colour);
    }

  signals:
    // A new state (or a job that stalled, or a game stopped): read data() again.
    void changed();
    void storesChanged();
    void downloadsChanged();
    // Every "pcgamesLogin" value, unchanged.
    void logins(const QJsonObject& event);
    // The "error" of every "pcgameEnded" that carries one.
    void gameErrors(const QString& error);
    // Every "pcgameEnded": the game, and its error (null when it ended well or was stopped).
    void gameEnded(const QString& store, const QString& id, const QString& error);

  private:
    void take(const QJsonValue& value);
    // changed(), then each property group whose values differ from the ones it last told.
    void tell();
    void ended(const QJsonValue& value);
    // The stopped games the state still calls playing lose it; those it no longer does leave.
    std::shared_ptr<const PcData> withStopped(PcData data);
    void followProgress();
    void checkStalls();

    FeatureEnv& env_;
    std::shared_ptr<const PcData> data_ = std::make_shared<PcData>();
    PcRemembered remembered_;
    struct Progress {
        std::optional<double> percent;
        QString downloaded;
        qint64 sinceUs = 0;
    };
    QHash<QString, Progress> progress_; // by job key, running jobs only
    QSet<QString> stalled_;
    QSet<QString> stopped_; // game keys
    int stallTimer_ = 0;
    QVariantList storesTold_;
    QVariantList downloadsTold_;
};

} // namespace vt::pcgames
