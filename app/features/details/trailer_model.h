#pragma once
// TrailerModel: the trailer page's logic. The id comes from an add-on, so only a video-site
// id ([A-Za-z0-9_-]{11}) is ever loaded or opened; anything else shows the error text. The
// page's web view loads embedUrl and reports back with loaded(ok).

#include "features/streams/title_env.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace vt::details {

// The video site's address: VANTREL_ENDPOINT_VIDEO_SITE, else the public site.
QString videoSite();
bool validTrailerId(const QString& id);

class TrailerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString trailerId READ trailerId WRITE setTrailerId NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(QString embedUrl READ embedUrl NOTIFY changed)
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)

  public:
    static constexpr const char* kError = "Trailers can't play here. Open it on YouTube instead.";
    static constexpr const char* kNoWebView = "Trailers can't play on this computer.";

    explicit TrailerModel(QObject* parent = nullptr);
    TrailerModel(streams::TitleEnv& env, QString site, QObject* parent = nullptr);

    QString trailerId() const { return id_; }
    void setTrailerId(const QString& id);
    QString name() const { return name_; }
    void setName(const QString& name) {
        name_ = name;
        emit changed();
    }
    QString heading() const { return name_ + QString::fromUtf8(" · Trailer"); }
    // Empty for an id that is not the video site's.
    QString embedUrl() const;
    QString watchUrl() const;
    bool ready() const { return ready_; }
    QString error() const { return error_; }

    // The web view finished loading the embed page, or failed (or couldn't start).
    Q_INVOKABLE void loaded(bool ok);
    // The web view's own process couldn't start or ended: the page says so in its place.
    Q_INVOKABLE void viewFailed();
    Q_INVOKABLE void openOnSite();

  signals:
    void changed();

  private:
    streams::TitleEnv& env_;
    QString site_, id_, name_, error_;
    bool ready_ = false;
};

} // namespace vt::details
