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
    // Which trailer, and what the page says of it.
    Q_PROPERTY(QString trailerId READ trailerId WRITE setTrailerId NOTIFY trailerChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY trailerChanged)
    Q_PROPERTY(QString heading READ heading NOTIFY trailerChanged)
    Q_PROPERTY(QString embedUrl READ embedUrl NOTIFY trailerChanged)
    // How the web view's load went.
    Q_PROPERTY(bool ready READ ready NOTIFY viewChanged)
    Q_PROPERTY(QString error READ error NOTIFY viewChanged)

  public:
    static constexpr const char* kError = "Trailers can't play here. Open it on YouTube instead.";
    static constexpr const char* kNoWebView = "Trailers can't play on this computer.";

    explicit TrailerModel(QObject* parent = nullptr);
    TrailerModel(streams::TitleEnv& env, QString site, QObject* parent = nullptr);

    QString trailerId() const { return id_; }
    // A new id (or the same again) starts its load over.
    void setTrailerId(const QString& id);
    QString name() const { return name_; }
    void setName(const QString& name);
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
    void trailerChanged();
    void viewChanged();

  private:
    // The load's state becomes these; viewChanged when they differ.
    void setView(bool ready, const QString& error);

    streams::TitleEnv& env_;
    QString site_, id_, name_, error_;
    bool ready_ = false;
};

} // namespace vt::details
