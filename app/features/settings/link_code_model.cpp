/*
 * Turns the published link object into a code, an address and a status line. The getters read
 * link_ on demand; only the status line is cached, because it also depends on the wall clock.
 * refreshStatus() rebuilds it on a new link, when running starts and on each tick.
 */
#include "features/settings/link_code_model.h"

#include "bridge/json_read.h"
#include "features/settings/sign_in_texts.h"

namespace vt::settings {

LinkCodeModel::LinkCodeModel(InputClock& clock, WallClock now, QString accountPage, OpenUrl openUrl,
                             QObject* parent)
    : QObject(parent), clock_(clock), now_(std::move(now)), accountPage_(std::move(accountPage)),
      openUrl_(std::move(openUrl)) {
    status_ = makeStatus();
}

LinkCodeModel::~LinkCodeModel() {
    // The timer's callback captures this, so it must be cancelled before the model goes.
    setRunning(false);
}

void LinkCodeModel::setLink(const QJsonObject& link) {
    if (link == link_) return;
    link_ = link;
    emit changed();
    refreshStatus();
}

void LinkCodeModel::setRunning(bool running) {
    // A nonzero tick_ means running. Starting twice would overwrite the first timer's id, and it
    // could no longer be cancelled.
    if (running == (tick_ != 0)) return;
    if (running) {
        tick_ = clock_.startTimer(1000, true, [this] { refreshStatus(); });
        // The first tick is a second away, so the line is brought up to date now.
        refreshStatus();
    } else {
        clock_.cancelTimer(tick_);
        tick_ = 0;
    }
}

QString LinkCodeModel::userCode() const {
    return link_.value("userCode").toString();
}

QString LinkCodeModel::groupedCode() const {
    return settings::groupedCode(copyText());
}

QString LinkCodeModel::copyText() const {
    QString code = userCode();
    code.remove(' ');
    return code;
}

QString LinkCodeModel::url() const {
    const QString url = json::text(link_.value("url"));
    return url.isEmpty() ? accountPage_ : url;
}

QString LinkCodeModel::pageText() const {
    return withoutScheme(accountPage_);
}

QString LinkCodeModel::error() const {
    return json::text(link_.value("error"));
}

QString LinkCodeModel::makeStatus() const {
    // An error wins over a code that is still in the link.
    if (!error().isEmpty()) return error();
    if (!hasCode()) return QString::fromUtf8("Getting a code…");
    // A missing expiry counts as 0, the start of 1970, and so as long past.
    const qint64 expiresAt = json::integer(link_.value("expiresAt")).value_or(0);
    return waitingLine(secondsUntil(expiresAt, now_()));
}

void LinkCodeModel::refreshStatus() {
    QString next = makeStatus();
    if (next == status_) return;
    status_ = std::move(next);
    emit statusChanged();
}

bool LinkCodeModel::openInBrowser() const {
    return hasCode() && openUrl_ && openUrl_(url());
}

} // namespace vt::settings
