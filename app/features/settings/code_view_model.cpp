/*
 * Polls the core until a shown sign-in code is approved, expires or fails. setCode() starts two
 * timers: a repeating tick that calls tell() so the countdown text moves, and a one-shot poll
 * timer that is set again when a reply asks for more waiting, so one code has at most one poll
 * waiting or under way. stop() cancels both and advances generation_, which makes a reply still on
 * its way count for nothing.
 */
#include "features/settings/code_view_model.h"
#include "frame/told.h"
#include "vantrel_names.h"

#include "bridge/json_read.h"
#include "features/settings/sign_in_texts.h"

namespace vt::settings {

CodeViewModel::CodeViewModel(CoreLink& core, InputClock& clock, WallClock now, OpenUrl openUrl,
                             QObject* parent)
    : QObject(parent), core_(core), clock_(clock), now_(std::move(now)),
      openUrl_(std::move(openUrl)) {
    tell();
}

CodeViewModel::~CodeViewModel() {
    stop();
}

// The generation moves even when no timer is set: a poll already sent has no timer left to cancel,
// and its late "pending" would otherwise start the polling again.
void CodeViewModel::stop() {
    if (tick_) clock_.cancelTimer(tick_);
    if (pollTimer_) clock_.cancelTimer(pollTimer_);
    tick_ = pollTimer_ = 0;
    ++generation_;
}

void CodeViewModel::clear() {
    setCode({});
}

void CodeViewModel::setCode(const QJsonObject& code) {
    // Comes first, while tick_ and pollTimer_ still hold the old code's timers. With an empty code
    // nothing is started after it.
    stop();
    code_ = code;
    expired_ = false;
    if (!code_.isEmpty()) {
        tick_ = clock_.startTimer(1000, true, [this] { tell(); });
        schedulePoll();
    }
    tell();
}

void CodeViewModel::tell() {
    if (changedSince(codeTold_, {hasCode(), userCode(), verifyUrl(), qrUrl()})) emit codeChanged();
    if (changedSince(statusTold_, {expired_, statusLine()})) emit statusChanged();
}

int CodeViewModel::intervalMs() const {
    // An intervalSeconds of 10 gives 10000 ms; without one it is 5 * 1000 = 5000 ms.
    const auto seconds = json::integer(code_.value("intervalSeconds"));
    return int(seconds.value_or(kDefaultIntervalS)) * 1000;
}

void CodeViewModel::schedulePoll() {
    pollTimer_ = clock_.startTimer(intervalMs(), false, [this] {
        // This timer has fired, so its id is forgotten and stop() won't cancel a spent one.
        pollTimer_ = 0;
        poll();
    });
}

void CodeViewModel::poll() {
    std::weak_ptr<bool> alive = alive_;
    const quint64 generation = generation_;
    core_.call(names::cmd::debrid_pollCode, {{"code", code_}},
               [this, alive, generation](tl::expected<QJsonValue, QString> reply) {
                   // alive is tested first, since generation_ can't be read once the model is
                   // gone.
                   if (alive.expired() || generation != generation_) return;
                   // A failed call is not shown: polling goes on.
                   if (!reply) return schedulePoll();
                   const QJsonObject answer = reply->toObject();
                   const QString status = answer.value("status").toString();
                   if (status == "pending") return schedulePoll();
                   if (status == "expired") {
                       expired_ = true;
                       tell();
                       return;
                   }
                   if (status == "failed") {
                       const QString message = json::text(answer.value("message"));
                       // The handler may come back into clear(), as the debrid panel's does
                       // through setMode("idle"), so nothing here relies on the code after it.
                       if (failed_)
                           failed_(message.isEmpty() ? QStringLiteral("Sign-in failed.") : message);
                       return;
                   }
                   // Signed in: the "debrid" state brings the account.
               });
}

qint64 CodeViewModel::secondsLeft() const {
    return secondsUntil(json::integer(code_.value("expiresAt")).value_or(0), now_());
}

QString CodeViewModel::statusLine() const {
    if (expired_) return QStringLiteral("This code has expired. Get a new one.");
    return waitingLine(secondsLeft());
}

bool CodeViewModel::openInBrowser() const {
    return openUrl_(qrUrl());
}

} // namespace vt::settings
