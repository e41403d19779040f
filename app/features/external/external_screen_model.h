#pragma once
// ExternalScreenModel: the screen shown while a video plays in an outside program. start()
// follows the "external" events of this screen's token and launches the program
// ("external.launch") at the route's start, else at the resumable saved position, else at 0.
// Each event updates what is known; with a program that reports its position and a known
// duration, progress is saved at once, then when more than 10 s passed and when the program
// ends, and playback is reported at every event (never for a debrid cloud file). When the
// program ends the screen sends "playback.stop" and leaves, unless it is no longer on top or
// the user went back to the integrated player. Closing the screen leaves the program running
// and, unless the integrated player takes over (it restores the rate itself), puts the
// display's refresh rate back.
//
// QML: ExternalScreenModel { route: screen.route } with start() when the screen is made and
// close() when it goes; the texts and the buttons' actions below.

#include "features/streams/player_route.h"
#include "frame/feature_env.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace vt::external {

class ExternalScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // What the route names; the launch's state; the lines on the screen; the position. Each
    // group notifies only when one of its own values moved.
    Q_PROPERTY(PlayerRoute* route READ route WRITE setRoute NOTIFY routeChanged)
    Q_PROPERTY(QString titleName READ titleName NOTIFY routeChanged)
    Q_PROPERTY(QString logoUrl READ logoUrl NOTIFY routeChanged)
    Q_PROPERTY(QString episodeLabel READ episodeLabel NOTIFY routeChanged)
    Q_PROPERTY(QString picture READ picture NOTIFY routeChanged)
    Q_PROPERTY(int token READ token CONSTANT)
    Q_PROPERTY(bool running READ running NOTIFY programChanged)
    Q_PROPERTY(bool tracks READ tracks NOTIFY programChanged)
    Q_PROPERTY(bool offersMarkWatched READ offersMarkWatched NOTIFY programChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY statusChanged)
    Q_PROPERTY(QString error READ error NOTIFY statusChanged)
    Q_PROPERTY(QString playerName READ playerName NOTIFY statusChanged)
    Q_PROPERTY(QString eyebrow READ eyebrow NOTIFY statusChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY positionChanged)
    Q_PROPERTY(qint64 positionMs READ positionMs NOTIFY positionChanged)
    Q_PROPERTY(qint64 durationMs READ durationMs NOTIFY positionChanged)
    Q_PROPERTY(bool showsBar READ showsBar NOTIFY positionChanged)
    Q_PROPERTY(double fraction READ fraction NOTIFY positionChanged)

  public:
    explicit ExternalScreenModel(QObject* parent = nullptr);
    ExternalScreenModel(FeatureEnv& env, PlayerRoute* route, QObject* parent = nullptr);
    ~ExternalScreenModel() override;

    PlayerRoute* route() const { return route_; }
    void setRoute(PlayerRoute* route);

    int token() const { return token_; }
    bool failed() const { return error_.has_value(); }
    QString error() const { return error_.value_or(QString()); }
    bool running() const { return running_; }
    bool tracks() const { return tracks_; }
    bool playing() const { return playing_; }
    qint64 positionMs() const { return positionMs_; }
    qint64 durationMs() const { return durationMs_; }
    // The position is reported and the duration known.
    bool showsBar() const { return !failed() && tracks_ && durationMs_ > 0; }
    double fraction() const;
    QString eyebrow() const;
    QString status() const;
    bool offersMarkWatched() const { return !tracks_ && !failed() && !isCloud(); }
    QString playerName() const;
    QString titleName() const;
    // Empty for a debrid cloud file, whose name is drawn instead.
    QString logoUrl() const;
    QString episodeLabel() const;
    QString picture() const; // the backdrop, else the poster

    // Follows the events and launches; once.
    Q_INVOKABLE void start();
    // The screen goes; once.
    Q_INVOKABLE void close();
    // "Play in Vantrel": the integrated player takes over, where the program was when known.
    Q_INVOKABLE void playHere();
    // "Mark as watched": the program is left running.
    Q_INVOKABLE void markWatched();

    // One "external" event value of any token.
    void onEvent(const QJsonValue& value);

  signals:
    void routeChanged();
    void programChanged();
    void statusChanged();
    void positionChanged();

  private:
    bool isCloud() const;
    void save();
    void report();
    void popIfTop();
    QJsonObject titleArgs() const;
    // Emits the signal of each group whose values moved since it last notified.
    void tell();

    FeatureEnv& env_;
    QPointer<PlayerRoute> route_;
    int token_;
    bool started_ = false;
    bool closed_ = false;
    std::optional<QString> error_;
    bool running_ = false;
    bool tracks_ = false;
    bool playing_ = false;
    bool leaving_ = false;
    qint64 positionMs_ = 0;
    qint64 durationMs_ = 0;
    QDateTime lastSave_ = QDateTime::fromMSecsSinceEpoch(0);
    QVariantList routeTold_;
    QVariantList programTold_;
    QVariantList statusTold_;
    QVariantList positionTold_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vt::external
