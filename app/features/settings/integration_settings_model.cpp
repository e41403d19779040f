/*
 * Runs the page for two account services, two API keys and the Discord switch. Trakt and SIMKL
 * share one panel class: the core's event for a service brings its whole state to setState(), and
 * the panel's texts are derived from that state on each read. Sync, disconnect and cancel only
 * send a command, and their effect shows when a later state arrives. A failed connect is the
 * exception: the page keeps it in one pageError_ that both panels read. start() hands over the
 * last known states, subscribes to new ones and starts the two key models.
 */
#include "features/settings/integration_settings_model.h"
#include "frame/told.h"
#include "vantrel_names.h"

#include "bridge/json_read.h"
#include "features/settings/sign_in_texts.h"
#include "input/endpoint.h"
#include "state/texts.h"

namespace vt::settings {

namespace {

// The values are matched by position to the fields of ServiceInfo. The last four are the connect,
// sync, disconnect and cancel commands, so a swap there would make a panel send the wrong one.
ServiceInfo traktInfo(const QString& activationPage) {
    return {QStringLiteral("trakt"),
            QStringLiteral("Trakt"),
            QStringLiteral("share"),
            QStringLiteral("Watched history and watchlist, both ways, for this profile. What you "
                           "watch is scrobbled as you watch it."),
            activationPage,
            names::event::trakt,
            names::cmd::trakt_connect,
            names::cmd::trakt_sync,
            names::cmd::trakt_disconnect,
            names::cmd::trakt_cancel};
}

// Same field order as traktInfo(), so a field added to ServiceInfo needs its value in both.
ServiceInfo simklInfo(const QString& activationPage) {
    return {QStringLiteral("simkl"),
            QStringLiteral("SIMKL"),
            QStringLiteral("playCircle"),
            QStringLiteral("Like Trakt, and popular for anime. Watched history and Plan to watch, "
                           "both ways, for this profile; what you watch is scrobbled."),
            activationPage,
            names::event::simkl,
            names::cmd::simkl_connect,
            names::cmd::simkl_sync,
            names::cmd::simkl_disconnect,
            names::cmd::simkl_cancel};
}

// The third and fourth texts are the two halves of one sentence, with the end of the stored key to
// go between them; hence the trailing space of the one and the leading full stop of the other. The
// page's path is appended to the site as it stands, so the site should come without a trailing
// slash.
KeyInfo mdblistInfo(const QString& site) {
    const QString scores =
        QStringLiteral("title pages show IMDb, Rotten Tomatoes, Metacritic and Letterboxd scores.");
    return {QStringLiteral("star"),
            QStringLiteral("Ratings (MDBList)"),
            QString::fromUtf8("Connected · key ending in "),
            QStringLiteral(". Title pages show IMDb, Rotten Tomatoes, Metacritic and Letterboxd "
                           "scores."),
            "Add a free MDBList key and " + scores,
            QStringLiteral("MDBList API key"),
            "From " + webDomain(site) + QString::fromUtf8(" › Preferences › API"),
            QStringLiteral("Add MDBList key"),
            site + QStringLiteral("/preferences"),
            QLatin1String(names::cmd::mdblist_status),
            QLatin1String(names::cmd::mdblist_setKey)};
}

// Split around the key's ending in the same way as the MDBList texts, and with the same demand on
// the site's form.
KeyInfo geminiInfo(const QString& site) {
    return {QStringLiteral("subtitles"),
            QStringLiteral("AI subtitles for Live TV (Gemini)"),
            QStringLiteral("Key ending in "),
            QString::fromUtf8(". In Live TV, C turns on subtitles made from the speech, in your "
                              "subtitle language (Settings › Player)."),
            QStringLiteral("Live channels without subtitles get them from the speech, translated "
                           "into your subtitle language, with a free Google Gemini key. Channels "
                           "that broadcast captions show those without a key."),
            QStringLiteral("Gemini API key"),
            "From " + webDomain(site) + QString::fromUtf8(" › Get API key"),
            QStringLiteral("Add Gemini key"),
            site + QStringLiteral("/apikey"),
            QLatin1String(names::cmd::aisubs_status),
            QLatin1String(names::cmd::aisubs_setKey)};
}

} // namespace

// ---- Trakt and SIMKL -----------------------------------------------------------------------

ServicePanelModel::ServicePanelModel(CoreLink& core, WallClock now, OpenUrl openUrl,
                                     ServiceInfo info, const ConnectError& pageError,
                                     Connect connect, QObject* parent)
    : QObject(parent), core_(core), now_(std::move(now)), openUrl_(std::move(openUrl)),
      info_(std::move(info)), pageError_(pageError), connect_(std::move(connect)) {
    // Records the starting values, so that later calls signal only real differences. It already
    // reads the page's error through error(), so that object has to be constructed before the
    // panels.
    tell();
}

void ServicePanelModel::setState(const QJsonObject& state) {
    // The core may repeat a state; an equal one ends here without recomputing the texts.
    if (state == state_) return;
    state_ = state;
    tell();
}

// Compares each group of shown values with the one last told and signals only the groups that
// differ, so a state where nothing but the error text changed emits errorChanged() alone. A new
// value derived from the state has to join one of these groups, or QML is not told when it
// changes.
void ServicePanelModel::tell() {
    if (changedSince(accountTold_, QVariantList{body(), connected(), headerLine(), syncEnabled()}))
        emit accountChanged();
    if (changedSince(codeTold_, QVariantList{codeUrl(), goToLine(), userCode()}))
        emit codeChanged();
    if (changedSince(errorTold_, error())) emit errorChanged();
}

bool ServicePanelModel::isTrue(const char* key) const {
    return json::isTrue(state_.value(QLatin1String(key)));
}

QString ServicePanelModel::body() const {
    const QJsonValue configured = state_.value("configured");
    // Only an explicit false counts as not set up; before the first state arrives the key is
    // missing and the panel offers to connect.
    if (configured.isBool() && !configured.toBool()) return QStringLiteral("notSetUp");
    // Tested before connected(), so a sign-in code under way is shown even if the state also says
    // connected.
    if (state_.value("code").isObject()) return QStringLiteral("code");
    if (connected()) return QStringLiteral("connected");
    return QStringLiteral("connect");
}

QString ServicePanelModel::headerLine() const {
    if (!connected()) return info_.description;
    const QString user = json::text(state_.value("user"));
    const qint64 lastSync = json::integer(state_.value("lastSync")).value_or(0);
    // Without a user name this reads "Connected as your account · synced …", and " · syncing…" is
    // added while a sync runs.
    QString line = "Connected as " + (user.isEmpty() ? QStringLiteral("your account") : user) +
                   QString::fromUtf8(" · synced ") + texts::relativeTime(lastSync, now_());
    if (isTrue("syncing")) line += QString::fromUtf8(" · syncing…");
    return line;
}

QString ServicePanelModel::codeUrl() const {
    const QString url = json::text(code().value("url"));
    // The service's own address wins; the fixed page covers a code without one, and also the time
    // when there is no code at all.
    return url.isEmpty() ? info_.activationPage : url;
}

QString ServicePanelModel::goToLine() const {
    // Built from the same address that openInBrowser() opens, so the text and the button agree.
    return "Go to " + withoutScheme(codeUrl()) + " and enter";
}

QString ServicePanelModel::userCode() const {
    return code().value("userCode").toString();
}

QString ServicePanelModel::error() const {
    const QString own = json::text(state_.value("error"));
    if (!own.isEmpty()) return own;
    // The state's own error comes first. The page holds one connect failure at a time, tagged with
    // the service id, so a failed Trakt connect does not appear under SIMKL.
    return pageError_.service == info_.id ? pageError_.text : QString();
}

void ServicePanelModel::sync() {
    core_.send(info_.sync, {});
}

// Hides QObject::disconnect inside this class, so a call to Qt's own needs the qualified name.
void ServicePanelModel::disconnect() {
    core_.send(info_.disconnect, {});
}

void ServicePanelModel::cancel() {
    core_.send(info_.cancel, {});
}

bool ServicePanelModel::openInBrowser() const {
    // False when no opener was given, else whatever the opener returns.
    return openUrl_ && openUrl_(codeUrl());
}

// ---- MDBList and Gemini keys ---------------------------------------------------------------

// ---- the page ------------------------------------------------------------------------------

IntegrationSettingsModel::Sites IntegrationSettingsModel::programSites() {
    return {input::endpoint("TRAKT_ACTIVATE", QStringLiteral("https://trakt.tv/activate")),
            input::endpoint("SIMKL_PIN", QStringLiteral("https://simkl.com/pin")),
            input::endpoint("MDBLIST_SITE", QStringLiteral("https://mdblist.com")),
            input::endpoint("AI_STUDIO", QStringLiteral("https://aistudio.google.com"))};
}

// The clock goes in as a function rather than a value, so each headerLine() measures the last sync
// against the current time.
IntegrationSettingsModel::IntegrationSettingsModel(QObject* parent)
    : IntegrationSettingsModel(
          programEnv().core, [] { return programEnv().now().toMSecsSinceEpoch(); }, programSites(),
          programEnv().openUrl, parent) {}

// Both panels hand their connect back to this page through a callback, because the failure and the
// request number are shared between them.
IntegrationSettingsModel::IntegrationSettingsModel(CoreLink& core, ServicePanelModel::WallClock now,
                                                   Sites sites, OpenUrl openUrl, QObject* parent)
    : QObject(parent), core_(core),
      trakt_(core, now, openUrl, traktInfo(sites.traktActivate), pageError_,
             [this](ServicePanelModel& s) { connectService(s); }),
      simkl_(core, now, openUrl, simklInfo(sites.simklActivate), pageError_,
             [this](ServicePanelModel& s) { connectService(s); }),
      mdblist_(core, openUrl, mdblistInfo(sites.mdblist)),
      gemini_(core, openUrl, geminiInfo(sites.aiStudio)) {}

void IntegrationSettingsModel::start() {
    if (started_) return;
    started_ = true;
    std::weak_ptr<bool> alive = alive_;
    for (ServicePanelModel* service : {&trakt_, &simkl_}) {
        // Covers a state that came in before start(); later ones arrive through the handler below.
        service->setState(core_.last(service->info().event).toObject());
        // The bare service pointer is covered by the page's alive_, because the panels are members
        // and go when the page goes.
        core_.on(service->info().event, [service, alive](const QJsonValue& v) {
            if (!alive.expired()) service->setState(v.toObject());
        });
    }
    settings_ = core_.last(names::event::playerSettings).toObject();
    core_.on(names::event::playerSettings, [this, alive](const QJsonValue& v) {
        // A value that is not an object keeps the last settings, rather than turning Discord back
        // to its default.
        if (alive.expired() || !v.isObject()) return;
        settings_ = v.toObject();
        emit discordChanged();
    });
    core_.call(names::cmd::integrations_info, {},
               [this, alive](tl::expected<QJsonValue, QString> reply) {
                   // A failed call leaves the row available.
                   if (alive.expired() || !reply || !reply->isObject()) return;
                   // Once an object has arrived, only a true "discord" keeps the row available; a
                   // missing key turns it off.
                   discordAvailable_ = json::isTrue(reply->toObject().value("discord"));
                   emit discordChanged();
               });
    mdblist_.start();
    gemini_.start();
}

bool IntegrationSettingsModel::discordOn() const {
    const QJsonValue on = settings_.value("discord");
    // On unless the settings hold a real false, so a profile that never touched the switch counts
    // as on.
    return on.isBool() ? on.toBool() : true;
}

QString IntegrationSettingsModel::discordSubtitle() const {
    if (!discordAvailable_) return QStringLiteral("Not set up in this build yet.");
    return QString::fromUtf8("Shows what you're watching on your Discord profile, like "
                             "\"Watching Severance · S2:E5\". Needs the Discord app running on "
                             "this PC.");
}

void IntegrationSettingsModel::toggleDiscord() {
    // Without this an unavailable row could still change the stored setting.
    if (!discordAvailable_) return;
    core_.send(names::cmd::player_set, {{"key", "discord"}, {"value", !discordOn()}});
}

void IntegrationSettingsModel::setPageError(ServicePanelModel::ConnectError error) {
    pageError_ = std::move(error);
    // Both panels are told, since a new error can replace one that belonged to the other service.
    trakt_.pageErrorChanged();
    simkl_.pageErrorChanged();
}

void IntegrationSettingsModel::connectService(ServicePanelModel& service) {
    // Clears the last failure on both panels before the new attempt starts.
    setPageError({});
    // Numbers the attempts across both services, so only the newest may report. If Trakt's connect
    // is request 1 and SIMKL's is 2, a late failure of 1 no longer matches and is dropped.
    const quint64 request = ++connectRequest_;
    std::weak_ptr<bool> alive = alive_;
    // Copied for the callback, which then needs no reference to the panel.
    const QString id = service.id();
    core_.call(service.info().connect, {},
               [this, alive, request, id](tl::expected<QJsonValue, QString> reply) {
                   // The code arrives in the service's state; only a failure is kept here.
                   if (alive.expired() || reply || request != connectRequest_) return;
                   setPageError({id, reply.error()});
               });
}

} // namespace vt::settings
