#pragma once
// LiveBar: the texts of the live player's control bar and its channel list, read from the
// session: the channel's name, number and logo, the guide's lines and progress, and the
// route's channels with the current one's place. Made and owned by a LiveSession.

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace vt::livetv {

class LiveSession;

class LiveBar : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The bar belongs to a session.")
    // The channel: a zap or a new channel list moves it, a starred channel doesn't.
    Q_PROPERTY(QString channelName READ channelName NOTIFY channelChanged)
    Q_PROPERTY(QString channelNumber READ channelNumber NOTIFY channelChanged)
    Q_PROPERTY(QString channelLogo READ channelLogo NOTIFY channelChanged)
    Q_PROPERTY(bool favorite READ favorite NOTIFY favoriteChanged)
    // The channel list: the route's channels and the current one's place.
    Q_PROPERTY(QVariantList listChannels READ listChannels NOTIFY listChanged)
    Q_PROPERTY(int listCurrent READ listCurrent NOTIFY listChanged)
    Q_PROPERTY(int listOffset READ listOffset NOTIFY listChanged)
    Q_PROPERTY(QString titleLine READ titleLine NOTIFY guideChanged)
    Q_PROPERTY(QString timesLine READ timesLine NOTIFY guideChanged)
    Q_PROPERTY(double progress READ progress NOTIFY positionChanged)
  public:
    explicit LiveBar(LiveSession& session);

    QString channelName() const;
    QString channelNumber() const;
    QString channelLogo() const;
    bool favorite() const;
    QString titleLine() const;
    QString timesLine() const;
    // Of the programme: the catch-up's position, or now within the live one; -1 for none.
    double progress() const;
    QVariantList listChannels() const;
    int listCurrent() const;
    int listOffset() const;

    // The session starts: the values it starts with are the ones each group has told.
    void started();

  signals:
    void channelChanged();
    void favoriteChanged();
    void listChanged();
    void guideChanged();
    void positionChanged();

  private:
    // Each group notifies when its values differ from the ones it last told.
    void tellChannel();
    void tellGuide();
    void tellPosition();

    LiveSession& s_;
    QVariantList channelTold_, favoriteTold_, listTold_, guideTold_, positionTold_;
};

} // namespace vt::livetv
