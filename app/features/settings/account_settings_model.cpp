/*
 * Turns the account states published by the core into the texts and flags of a settings page with
 * two panels. Each panel keeps the last state object and works out its values from it; setState()
 * compares them with what was last told and emits only the signals whose values differ. The page's
 * start() hands over the core's last known states, subscribes to later ones and starts a repeating
 * timer that keeps the "last synced" texts current. The actions only send commands to the core;
 * what the panels show changes when a new state comes in.
 */
#include "features/settings/account_settings_model.h"
#include "frame/told.h"
#include "vantrel_names.h"

#include "bridge/json_read.h"
#include "input/endpoint.h"
#include "state/texts.h"

namespace vt::settings {

namespace {

// A missing or unreadable time becomes 0, so callers get a number in every case.
qint64 lastSync(const QJsonObject& state) {
    return json::integer(state.value("lastSync")).value_or(0);
}

} // namespace

// ---- the account service -------------------------------------------------------------------

VantrelPanelModel::VantrelPanelModel(CoreLink& core, InputClock& clock,
                                     LinkCodeModel::WallClock now, QString accountBase,
                                     OpenUrl openUrl, QObject* parent)
    : QObject(parent), core_(core), now_(now), domain_(webDomain(accountBase)),
      link_(clock, now, accountBase + QStringLiteral("/account"), std::move(openUrl)) {
    // Records what the panel says with an empty state. The first setState() is compared with this
    // and emits only for the parts that differ from it.
    status_ = makeStatus();
    accountTold_ = {body(), avatarName(), displayName(), email()};
    errorTold_ = {statusOn(), statusIsError(), error()};
}

void VantrelPanelModel::setState(const QJsonObject& state) {
    if (state == state_) return;
    // The state is stored before anything else because body(), error() and the other getters read
    // it. Comparing first would set the old values against themselves.
    state_ = state;
    // Outside the link view the code model gets an empty object, so an old code doesn't linger
    // after signing in or cancelling.
    link_.setLink(body() == QLatin1String("link") ? state_.value("link").toObject()
                                                  : QJsonObject());
    // The countdown runs only while the link view shows.
    link_.setRunning(body() == QLatin1String("link"));
    if (changedSince(accountTold_, {body(), avatarName(), displayName(), email()}))
        emit accountChanged();
    if (changedSince(errorTold_, {statusOn(), statusIsError(), error()})) emit errorChanged();
    // The status text has a signal of its own and is refreshed last, from the state just stored.
    refreshStatus();
}

// The status contains a relative time, which grows old without any new state, so it has to be
// worked out again from time to time.
void VantrelPanelModel::tick() {
    refreshStatus();
}

bool VantrelPanelModel::signedIn() const {
    return json::isTrue(state_.value("signedIn"));
}

// Being signed in wins over a link object that is still in the state. Without either, the panel
// shows its signed-out view.
QString VantrelPanelModel::body() const {
    if (signedIn()) return QStringLiteral("signedIn");
    return state_.value("link").isObject() ? QStringLiteral("link") : QStringLiteral("signedOut");
}

// Falls back to the email when there is no name, unlike displayName(), which falls back to a fixed
// text. With neither, this is empty.
QString VantrelPanelModel::avatarName() const {
    const QString name = json::text(state_.value("name"));
    return name.isEmpty() ? email() : name;
}

QString VantrelPanelModel::displayName() const {
    const QString name = json::text(state_.value("name"));
    return name.isEmpty() ? QStringLiteral("Signed in") : name;
}

QString VantrelPanelModel::email() const {
    return json::text(state_.value("email"));
}

QString VantrelPanelModel::error() const {
    return json::text(state_.value("error"));
}

// An error left from an earlier try doesn't count while a sync is running. This matches
// makeStatus(), which also puts syncing ahead of the error.
bool VantrelPanelModel::statusIsError() const {
    return !json::isTrue(state_.value("syncing")) && !error().isEmpty();
}

// The domain comes from the account address given to the constructor, so the text follows a
// different endpoint.
QString VantrelPanelModel::signedInNote() const {
    return "Changes you make here or on " + domain_ +
           "/account appear on the other within about a minute. Signing out keeps this "
           "computer's data.";
}

QString VantrelPanelModel::signedOutText() const {
    return "Sign in to bring your movies, series, watch progress, addons and profiles to this "
           "computer, and keep them in sync with " +
           domain_ + ".";
}

QString VantrelPanelModel::makeStatus() const {
    if (json::isTrue(state_.value("syncing"))) return QString::fromUtf8("Syncing…");
    if (!error().isEmpty()) return error();
    return QString::fromUtf8(
               "Library, watch progress, addons and profiles in sync · last synced ") +
           texts::relativeTime(lastSync(state_), now_());
}

// Emits only when the wording changes. Most ticks can pass unnoticed, since a relative time may
// read the same for a while.
void VantrelPanelModel::refreshStatus() {
    QString next = makeStatus();
    if (next == status_) return;
    status_ = std::move(next);
    emit statusChanged();
}

void VantrelPanelModel::syncNow() {
    core_.send(names::cmd::plenwick_sync, {});
}

void VantrelPanelModel::signOut() {
    core_.send(names::cmd::plenwick_signOut, {});
}

void VantrelPanelModel::startLink() {
    core_.send(names::cmd::plenwick_startLink, {});
}

void VantrelPanelModel::cancelLink() {
    core_.send(names::cmd::plenwick_cancelLink, {});
}

// ---- Stremio -------------------------------------------------------------------------------

StremioPanelModel::StremioPanelModel(CoreLink& core, LinkCodeModel::WallClock now, QObject* parent)
    : QObject(parent), core_(core), now_(std::move(now)) {
    status_ = makeStatus();
    accountTold_ = {connected(), account()};
    errorTold_ = {statusOn(), statusIsError(), error()};
    busyTold_ = {busy(), signInLabel()};
}

void StremioPanelModel::setState(const QJsonObject& state) {
    if (state == state_) return;
    state_ = state;
    if (changedSince(accountTold_, {connected(), account()})) emit accountChanged();
    if (changedSince(errorTold_, {statusOn(), statusIsError(), error()})) emit errorChanged();
    // The busy flag and the sign-in label are compared together, because the label is derived from
    // the flag.
    if (changedSince(busyTold_, {busy(), signInLabel()})) emit busyChanged();
    refreshStatus();
}

bool StremioPanelModel::connected() const {
    return json::isTrue(state_.value("connected"));
}

// Doesn't look at connected(): without an email it says "Connected" in any state, so a view has to
// check connected() before showing it.
QString StremioPanelModel::account() const {
    const QString email = json::text(state_.value("email"));
    return email.isEmpty() ? QStringLiteral("Connected") : email;
}

QString StremioPanelModel::error() const {
    return json::text(state_.value("error"));
}

bool StremioPanelModel::busy() const {
    return json::isTrue(state_.value("busy"));
}

QString StremioPanelModel::signInLabel() const {
    return busy() ? QString::fromUtf8("Signing in…") : QStringLiteral("Sign in to Stremio");
}

QString StremioPanelModel::makeStatus() const {
    if (busy()) return QString::fromUtf8("Syncing addons…");
    if (!error().isEmpty()) return error();
    const QString synced = "last synced " + texts::relativeTime(lastSync(state_), now_());
    const QJsonValue message = state_.value("message");
    // A missing, empty or non-string message is skipped, so the text never begins with a bare
    // separator. A message "Done" gives "Done · last synced …".
    if (message.isString() && !message.toString().isEmpty())
        return message.toString() + QString::fromUtf8(" · ") + synced;
    return synced;
}

void StremioPanelModel::refreshStatus() {
    QString next = makeStatus();
    if (next == status_) return;
    status_ = std::move(next);
    emit statusChanged();
}

// Does nothing without an email or a password, or while the last state says busy. The email is
// trimmed, but the password is sent exactly as typed because spaces can be part of it.
void StremioPanelModel::login(const QString& email, const QString& password) {
    const QString trimmed = email.trimmed();
    if (trimmed.isEmpty() || password.isEmpty() || busy()) return;
    core_.send(names::cmd::stremio_login, {{"email", trimmed}, {"password", password}});
}

void StremioPanelModel::syncNow() {
    core_.send(names::cmd::stremio_sync, {});
}

// Hides QObject::disconnect within this class; code here that wants to cut a signal connection
// must write the QObject:: prefix.
void StremioPanelModel::disconnect() {
    core_.send(names::cmd::stremio_disconnect, {});
}

// ---- the page ------------------------------------------------------------------------------

AccountSettingsModel::AccountSettingsModel(QObject* parent)
    : AccountSettingsModel(
          programEnv().core, programEnv().clock,
          [] { return programEnv().now().toMSecsSinceEpoch(); },
          input::endpoint("PLENWICK_ACCOUNT", QStringLiteral("https://account.plenwick.app")),
          programEnv().openUrl, parent) {}

AccountSettingsModel::AccountSettingsModel(CoreLink& core, InputClock& clock,
                                           LinkCodeModel::WallClock now, QString accountBase,
                                           OpenUrl openUrl, QObject* parent)
    : QObject(parent), core_(core), clock_(clock),
      vantrel_(core, clock, now, std::move(accountBase), std::move(openUrl)), stremio_(core, now) {}

AccountSettingsModel::~AccountSettingsModel() {
    // The timer's callback uses this object, so it must not outlive it. redraw_ is unset if
    // start() never ran, and then there is nothing to cancel.
    if (redraw_) clock_.cancelTimer(redraw_);
}

void AccountSettingsModel::start() {
    // A second call would subscribe twice and start another timer, losing the handle of the first.
    if (started_) return;
    started_ = true;
    // The last values are read first because the subscriptions below report later changes. With
    // nothing published yet, toObject() gives an empty object, which equals the initial state and
    // changes nothing.
    vantrel_.setState(core_.last(names::event::plenwick).toObject());
    stremio_.setState(core_.last(names::event::stremio).toObject());
    // The core's handlers are not removed in the destructor, so they may be called after the page
    // is gone. They hold only a weak pointer to alive_ and check it before touching the panels.
    std::weak_ptr<bool> alive = alive_;
    core_.on(names::event::plenwick, [this, alive](const QJsonValue& v) {
        if (!alive.expired()) vantrel_.setState(v.toObject());
    });
    core_.on(names::event::stremio, [this, alive](const QJsonValue& v) {
        if (!alive.expired()) stremio_.setState(v.toObject());
    });
    // This callback needs no such check, because the destructor cancels the timer.
    redraw_ = clock_.startTimer(kRedrawMs, true, [this] {
        vantrel_.tick();
        stremio_.tick();
    });
}

} // namespace vt::settings
