/*
 * Turns a trailer id into the site's embed and watch addresses and tracks how the page's load
 * went. setTrailerId() starts a round, then loaded() or viewFailed() settles it; all three go
 * through setView(), which signals real changes only. Both addresses check the id themselves, so a
 * bad one yields an empty string.
 */
#include "features/details/trailer_model.h"

#include "input/endpoint.h"

#include <QRegularExpression>

namespace vt::details {

QString videoSite() {
    return input::endpoint("VIDEO_SITE", QStringLiteral("https://www.youtube.com"));
}

bool validTrailerId(const QString& id) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{11}$"));
    return pattern.match(id).hasMatch();
}

TrailerModel::TrailerModel(QObject* parent)
    : TrailerModel(streams::titleEnv(), videoSite(), parent) {}

TrailerModel::TrailerModel(streams::TitleEnv& env, QString site, QObject* parent)
    : QObject(parent), env_(env), site_(std::move(site)) {}

void TrailerModel::setTrailerId(const QString& id) {
    if (id != id_) {
        id_ = id;
        emit trailerChanged();
    }
    // Runs for an unchanged id too: clearing ready and the error is what lets loaded() count
    // again.
    setView(false, validTrailerId(id) ? QString() : QString::fromUtf8(kError));
}

void TrailerModel::setName(const QString& name) {
    if (name == name_) return;
    name_ = name;
    emit trailerChanged();
}

void TrailerModel::setView(bool ready, const QString& error) {
    if (ready == ready_ && error == error_) return;
    ready_ = ready;
    error_ = error;
    emit viewChanged();
}

QString TrailerModel::embedUrl() const {
    if (!validTrailerId(id_)) return {};
    return site_ + "/embed/" + id_ + "?autoplay=1&rel=0&modestbranding=1&playsinline=1";
}

QString TrailerModel::watchUrl() const {
    if (!validTrailerId(id_)) return {};
    return site_ + "/watch?v=" + id_;
}

void TrailerModel::loaded(bool ok) {
    // The first outcome stands, so a late report can't replace the bad-id text.
    if (!error_.isEmpty() || ready_) return;
    if (ok)
        setView(true, {});
    else
        setView(false, QString::fromUtf8(kError));
}

void TrailerModel::viewFailed() {
    setView(false, QString::fromUtf8(kNoWebView));
}

void TrailerModel::openOnSite() {
    const QString url = watchUrl();
    // openUrl may be unset, and calling an empty std::function would throw.
    if (!url.isEmpty() && env_.openUrl) env_.openUrl(url);
}

} // namespace vt::details
