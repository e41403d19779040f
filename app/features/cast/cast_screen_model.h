#pragma once
// CastScreenModel: the cast screen. It starts the cast ("cast.start"), follows the receiver
// through the "cast" event, offers play, pause, seek and volume, saves the watching progress
// (never for a video under 120 s or a debrid cloud file), reports playback at most every 10 s
// once the duration is known, and can hand the stream back to the integrated player at the
// receiver's position. Closing the screen saves once more, sends "playback.stop" and, unless
// the stream went back to the integrated player (which restores it when it closes), puts the
// display's refresh rate back ("display.restoreRate"): a 24p film cast from the player would
// otherwise leave the PC at 24 Hz.
//
// QML: CastScreenModel { route: screen.route } with start() when the screen is made and
// close() when it goes; the texts and the buttons' actions below.

#include "features/cast/cast_route.h"
#include "frame/feature_env.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace vt::cast {

class CastScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // What the route names; the receiver's state and its lines; the position; the volume. Each
    // group notifies only when one of its own values moved.
    Q_PROPERTY(CastRoute* route READ route WRITE setRoute NOTIFY routeChanged)
    Q_PROPERTY(QString deviceName READ deviceName NOTIFY routeChanged)
    Q_PROPERTY(QString titleName READ titleName NOTIFY routeChanged)
    Q_PROPERTY(QString episodeLabel READ episodeLabel NOTIFY routeChanged)
    Q_PROPERTY(QString picture READ picture NOTIFY routeChanged)
    Q_PROPERTY(QString state READ state NOTIFY statusChanged)
    Q_PROPERTY(QString error READ error NOTIFY statusChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY statusChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY statusChanged)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY statusChanged)
    Q_PROPERTY(double position READ position NOTIFY positionChanged)
    Q_PROPERTY(double duration READ duration NOTIFY positionChanged)
    Q_PROPERTY(QString timeLine READ timeLine NOTIFY positionChanged)
    Q_PROPERTY(double volume READ volume NOTIFY volumeChanged)

  public:
    explicit CastScreenModel(QObject* parent = nullptr);
    CastScreenModel(FeatureEnv& env, CastRoute* route, QObject* parent = nullptr);
    ~CastScreenModel() override;

    CastRoute* route() const { return route_; }
    void setRoute(CastRoute* route);

    QString state() const { return state_; }
    QString error() const { return error_; }
    bool hasError() const { return !error_.isEmpty(); }
    double position() const { return position_; }
    double duration() const { return duration_; }
    double volume() const { return volume_; }
    bool playing() const { return state_ == QLatin1String("playing"); }
    QString statusLine() const;
    // The position and the duration, "1:02 of 45:00".
    QString timeLine() const;
    QString deviceName() const;
    QString titleName() const;
    QString episodeLabel() const;
    QString picture() const; // the backdrop, else the poster

    // Starts the cast; once.
    Q_INVOKABLE void start();
    // The screen goes: the last save, "playback.stop", the refresh rate; once.
    Q_INVOKABLE void close();

    // The buttons.
    Q_INVOKABLE void togglePlay();
    Q_INVOKABLE void back10();
    Q_INVOKABLE void forward30();
    Q_INVOKABLE void quieter();
    Q_INVOKABLE void louder();
    Q_INVOKABLE void playHere();
    Q_INVOKABLE void stop();
    // The slider: dragging moves the position on screen only; releasing seeks there.
    Q_INVOKABLE void drag(double seconds);
    Q_INVOKABLE void release(double seconds);

    // One "cast" event value.
    void onEvent(const QJsonValue& value);

    // "M:SS" under an hour, "H:MM:SS" from one, of the seconds rounded.
    static QString fmt(double seconds);

  signals:
    void routeChanged();
    void statusChanged();
    void positionChanged();
    void volumeChanged();

  private:
    void control(const QString& command, double value = 0);
    void save(bool ended = false);
    void popIfTop();
    QJsonObject titleArgs() const;
    // Emits the signal of each group whose values moved since it last notified.
    void tell();
    QJsonValue episodeValue() const;
    static qint64 ms(double seconds);

    FeatureEnv& env_;
    QPointer<CastRoute> route_;
    bool started_ = false;
    bool closed_ = false;
    bool handedBack_ = false; // "Play here instead": the integrated player restores the rate
    QString state_ = QStringLiteral("connecting");
    QString error_;
    double position_ = 0;
    double duration_ = 0;
    double volume_ = 1;
    QDateTime lastSave_; // none: long past
    QVariantList routeTold_;
    QVariantList statusTold_;
    QVariantList positionTold_;
    QVariantList volumeTold_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vt::cast
