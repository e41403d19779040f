/*
 * Keeps one panel for each debrid service the core lists and runs that panel's sign-in, by code or
 * by API key. The page hands every "debrid" list to setServices(), which matches panels by id and
 * gives each its service object; connected, premium and the account line are read from that
 * object. A sign-in reply therefore moves only the panel's mode, message and busy flag, and the
 * account shows when the next list brings it. Changes in a panel end in tell(), which emits the
 * signals that are due.
 */
#include "features/settings/debrid_settings_model.h"
#include "frame/told.h"
#include "vantrel_names.h"

#include "bridge/json_read.h"
#include "state/texts.h"

#include <QDateTime>
#include <algorithm>

namespace vt::settings {

// ---- one service ---------------------------------------------------------------------------

DebridPanelModel::DebridPanelModel(CoreLink& core, InputClock& clock, CodeViewModel::WallClock now,
                                   OpenUrl openUrl, QString id, QObject* parent)
    : QObject(parent), core_(core), openUrl_(openUrl), id_(std::move(id)),
      codeView_(core, clock, std::move(now), std::move(openUrl)) {
    // message_ is set before setMode(), whose tell() then announces the text and the new mode
    // together. Holding this is enough here, as codeView_ is a member and ends with the panel.
    codeView_.onFailed([this](const QString& message) {
        message_ = message;
        setMode("idle");
    });
    tell();
}

void DebridPanelModel::setService(const QJsonObject& service) {
    if (service == service_) return;
    service_ = service;
    tell();
}

// A missing account or a missing "premium" gives a value that is no bool, and so true.
// accountLine() therefore asks connected() first.
bool DebridPanelModel::premium() const {
    const QJsonValue p = service_.value("account").toObject().value("premium");
    return !(p.isBool() && !p.toBool());
}

QString DebridPanelModel::accountLine() const {
    if (!connected()) return QStringLiteral("Not connected");
    const QJsonObject account = service_.value("account").toObject();
    QString state;
    // A missing premiumUntil reads as 0 and gives plain "Connected". A premium of false wins over
    // any date, because it is tested first.
    const qint64 until = json::integer(account.value("premiumUntil")).value_or(0);
    if (!premium()) {
        state = QStringLiteral("Not premium: torrents won't play");
    } else if (until < 1) {
        state = QStringLiteral("Connected");
    } else {
        state = "Premium until " + texts::shortDate(QDateTime::fromMSecsSinceEpoch(until).date());
    }
    const QString username = json::text(account.value("username"));
    return username.isEmpty() ? state : username + QString::fromUtf8("  ·  ") + state;
}

QString DebridPanelModel::saveLabel() const {
    return busy_ ? QString::fromUtf8("Checking…") : QStringLiteral("Save");
}

// Leaving "code" drops the code and also a request for one that is still unanswered. message_ is
// left alone, so a caller that wants it empty clears it first and one that reports a failure sets
// it first.
void DebridPanelModel::setMode(const QString& mode) {
    if (mode != QLatin1String("code")) {
        ++codeRequest_;
        codeView_.clear();
    }
    mode_ = mode;
    tell();
}

// The panel doesn't clear the account itself: connected() stays true until a new "debrid" list
// comes without it.
void DebridPanelModel::disconnect() {
    core_.send(names::cmd::debrid_remove, {{"provider", id_}});
    setMode("idle");
}

void DebridPanelModel::enterKey() {
    message_.clear();
    setMode("enterKey");
}

void DebridPanelModel::cancel() {
    message_.clear();
    setMode("idle");
}

void DebridPanelModel::startCode() {
    message_.clear();
    codeView_.clear();
    setMode("code");
    // Each request takes its own number. If this one is 1 and "Cancel" follows, setMode("idle")
    // makes codeRequest_ 2, and the reply carrying 1 is dropped, whether it holds a code or an
    // error. A second startCode() outdates the first in the same way.
    const quint64 request = ++codeRequest_;
    std::weak_ptr<bool> alive = alive_;
    core_.call(names::cmd::debrid_startCode, {{"provider", id_}},
               [this, alive, request](tl::expected<QJsonValue, QString> reply) {
                   if (alive.expired() || request != codeRequest_) return;
                   if (reply) {
                       codeView_.setCode(reply->toObject());
                       return;
                   }
                   message_ = reply.error();
                   setMode("idle");
               });
}

// busy_ blocks a second check until the reply, which lowers it on success and failure alike.
// Changing the mode meanwhile doesn't lower it.
void DebridPanelModel::saveKey(const QString& key) {
    if (busy_) return;
    busy_ = true;
    message_.clear();
    tell();
    std::weak_ptr<bool> alive = alive_;
    core_.call(names::cmd::debrid_connectKey, {{"provider", id_}, {"key", key}},
               [this, alive](tl::expected<QJsonValue, QString> reply) {
                   if (alive.expired()) return;
                   busy_ = false;
                   if (reply) {
                       emit keyCleared();
                       setMode("idle");
                       return;
                   }
                   // Still entering: the key can be corrected.
                   message_ = reply.error();
                   // setMode() isn't called on this path, so the lowered busy_ and the error have
                   // to be announced here.
                   tell();
               });
}

// keyUrl carries no scheme: the key texts show it as it is, and the scheme is put in front just
// for opening.
bool DebridPanelModel::openKeyPage() const {
    return openUrl_("https://" + keyUrl());
}

// A value may count in more than one group: a new displayName moves serviceChanged and, through
// keyLabel, keyTextsChanged as well. A getter added to a property must join the list of its notify
// signal, or its changes go unannounced.
void DebridPanelModel::tell() {
    if (changedSince(serviceTold_,
                     {displayName(), connected(), accountLine(), premium(), codeSignIn()}))
        emit serviceChanged();
    if (changedSince(keyTextsTold_, {keyLabel(), keyHint(), keyNote()})) emit keyTextsChanged();
    if (changedSince(statusTold_, {mode_, message_, busy_, saveLabel()})) emit statusChanged();
}

// ---- the page ------------------------------------------------------------------------------

DebridSettingsModel::DebridSettingsModel(QObject* parent)
    : DebridSettingsModel(
          programEnv().core, programEnv().clock, [] { return QDateTime::currentMSecsSinceEpoch(); },
          QStringLiteral("plenwick.app"), programEnv().openUrl, parent) {}

DebridSettingsModel::DebridSettingsModel(CoreLink& core, InputClock& clock,
                                         CodeViewModel::WallClock now, QString accountDomain,
                                         OpenUrl openUrl, QObject* parent)
    : QObject(parent), core_(core), clock_(clock), now_(std::move(now)),
      accountDomain_(std::move(accountDomain)), openUrl_(std::move(openUrl)) {}

void DebridSettingsModel::start() {
    if (started_) return;
    started_ = true;
    // Takes up the list told before the page opened, so the panels needn't wait for the next
    // event. A value that is no array is passed over here and in the handler, which leaves the
    // panels as they are.
    const QJsonValue last = core_.last(names::event::debrid);
    if (last.isArray()) setServices(last.toArray());
    std::weak_ptr<bool> alive = alive_;
    core_.on(names::event::debrid, [this, alive](const QJsonValue& v) {
        if (!alive.expired() && v.isArray()) setServices(v.toArray());
    });
}

// With panels A and B and a list of B, C, B, the B panel is moved over with its state, C is made
// new, the second B is skipped and A is destroyed when panels_ is replaced. The panels end up in
// the list's order.
void DebridSettingsModel::setServices(const QJsonArray& services) {
    QStringList before;
    for (const auto& p : panels_)
        before << p->id();
    QStringList after;
    std::vector<std::unique_ptr<DebridPanelModel>> next;
    for (const QJsonValue& v : services) {
        const QJsonObject service = v.toObject();
        const QString id = service.value("id").toString();
        // Skipping a repeated id matters for the search below: its panel has already been moved
        // out, so a second one would be made for the same service.
        if (id.isEmpty() || after.contains(id)) continue;
        after << id;
        // Panels moved out in earlier rounds leave null pointers behind in panels_, hence the test
        // of p before its id.
        auto same = std::find_if(panels_.begin(), panels_.end(),
                                 [&](const auto& p) { return p && p->id() == id; });
        std::unique_ptr<DebridPanelModel> panel =
            same != panels_.end()
                ? std::move(*same)
                : std::make_unique<DebridPanelModel>(core_, clock_, now_, openUrl_, id);
        panel->setService(service);
        next.push_back(std::move(panel));
    }
    panels_ = std::move(next);
    // The ids are compared in order, so a reordered list counts as a change too. When they match,
    // panelsChanged stays silent and the existing panels announce their own news; changed() goes
    // out either way for the count.
    if (after != before) emit panelsChanged();
    emit changed();
}

// The list holds plain pointers while panels_ keeps the ownership, so an entry is valid until a
// list without its id arrives.
QVariantList DebridSettingsModel::panels() const {
    QVariantList out;
    for (const auto& p : panels_)
        out << QVariant::fromValue(static_cast<QObject*>(p.get()));
    return out;
}

// Null when no listed service has this id.
DebridPanelModel* DebridSettingsModel::panel(const QString& id) const {
    for (const auto& p : panels_)
        if (p->id() == id) return p.get();
    return nullptr;
}

int DebridSettingsModel::connectedCount() const {
    return int(std::count_if(panels_.begin(), panels_.end(),
                             [](const auto& p) { return p->connected(); }));
}

QString DebridSettingsModel::countLine() const {
    const int n = connectedCount();
    if (n == 0) return QStringLiteral("No services connected");
    if (n == 1) return QStringLiteral("1 service connected");
    return QString::number(n) +
           QString::fromUtf8(
               " services connected · a source not cached on one is tried on the next");
}

QString DebridSettingsModel::note() const {
    return "Keys and sign-ins stay on this computer. They aren't synced to " + accountDomain_ +
           " or shared with your addons.";
}

} // namespace vt::settings
