/*
 * Backs the screensaver and about pages with state from the core. The screensaver model keeps a
 * parsed copy: a choice goes out as a command, and state_ changes only when the core publishes its
 * ambient event. The about model keeps no copy and reads the core's last account state whenever
 * its line is asked for. Both follow events only after start(), and their callbacks check alive_
 * because they can outlive the model.
 */
#include "features/settings/misc_settings_model.h"
#include "vantrel_names.h"

#include "bridge/core_bridge.h"
#include "bridge/json_read.h"
#include "input/endpoint.h"

#include <QJsonArray>
#include <QJsonObject>

namespace vt::settings {
namespace {

// Anything that isn't a number, a missing value included, gives 5, as does a number that
// json::integer can't return as an integer.
int wholeOr5(const QJsonValue& v) {
    return v.isDouble() ? int(json::integer(v).value_or(5)) : 5;
}

} // namespace

// A value that isn't an object reads as an empty one: the timeout becomes 5 and the options the
// fixed list, where 5 sits at index 2. An options array that is present but empty stays empty.
AmbientChoice AmbientChoice::read(const QJsonValue& value) {
    const QJsonObject o = value.toObject();
    AmbientChoice out;
    out.enabled = json::notFalse(o.value("enabled"));
    out.timeoutMinutes = wholeOr5(o.value("timeoutMinutes"));
    const QJsonValue options = o.value("options");
    if (options.isArray()) {
        for (const QJsonValue& n : options.toArray())
            out.options << wholeOr5(n);
    } else {
        out.options = {1, 2, 5, 10, 15, 30};
    }
    return out;
}

// ---- Screensaver ---------------------------------------------------------------------------

ScreensaverSettingsModel::ScreensaverSettingsModel(QObject* parent)
    : ScreensaverSettingsModel(programEnv().core, parent) {}

ScreensaverSettingsModel::ScreensaverSettingsModel(CoreLink& core, QObject* parent)
    : QObject(parent), core_(core) {}

void ScreensaverSettingsModel::start() {
    if (started_) return;
    started_ = true;
    // Takes the state the core already has, so the page needn't wait for the next event to show
    // it.
    state_ = AmbientChoice::read(core_.last(names::event::ambient));
    std::weak_ptr<bool> alive = alive_;
    core_.on(names::event::ambient, [this, alive](const QJsonValue& v) {
        if (alive.expired()) return;
        state_ = AmbientChoice::read(v);
        emit changed();
    });
    emit changed();
}

QStringList ScreensaverSettingsModel::optionLabels() const {
    QStringList out;
    for (int n : state_.options)
        out << QString::number(n) + " min";
    return out;
}

// Gives -1 when the timeout isn't one of the options: with 1, 2, 5, 10, 15, 30 a timeout of 10
// gives 3 and one of 7 gives -1.
int ScreensaverSettingsModel::selectedIndex() const {
    return int(state_.options.indexOf(state_.timeoutMinutes));
}

// Sends the current minutes along, so switching off and on again keeps the chosen time.
void ScreensaverSettingsModel::toggle() {
    set(!state_.enabled, state_.timeoutMinutes);
}

// Picking a time also turns the screensaver on. The index is checked against the current options,
// which an event may have replaced.
void ScreensaverSettingsModel::choose(int index) {
    if (index < 0 || index >= state_.options.size()) return;
    set(true, state_.options.at(index));
}

void ScreensaverSettingsModel::set(bool enabled, int minutes) {
    core_.send(names::cmd::ambient_set, {{"enabled", enabled}, {"timeoutMinutes", minutes}});
}

// ---- About ---------------------------------------------------------------------------------

AboutSettingsModel::AboutSettingsModel(QObject* parent)
    : AboutSettingsModel(programEnv().core, programAccountDomain(), parent) {}

AboutSettingsModel::AboutSettingsModel(CoreLink& core, QString accountDomain, QObject* parent)
    : QObject(parent), core_(core), accountDomain_(std::move(accountDomain)) {}

QString AboutSettingsModel::programAccountDomain() {
    return webDomain(input::endpoint("PLENWICK_ACCOUNT", QStringLiteral("https://plenwick.app")));
}

void AboutSettingsModel::start() {
    if (started_) return;
    started_ = true;
    std::weak_ptr<bool> alive = alive_;
    // The event's value isn't needed, since accountLine() reads the last state from the core
    // itself.
    core_.on(names::event::plenwick, [this, alive](const QJsonValue&) {
        if (!alive.expired()) emit changed();
    });
}

QString AboutSettingsModel::version() const {
    return "Version " + QString::fromLatin1(CoreBridge::kVersion);
}

// A state that isn't an object reads as not linked, and a sign-in without an email shows "Signed
// in" in its place.
QString AboutSettingsModel::accountLine() const {
    const QJsonObject state = core_.last(names::event::plenwick).toObject();
    const QString page = accountDomain_ + "/account";
    const QString dot = QString::fromUtf8(" · ");
    if (!json::isTrue(state.value("signedIn"))) return "Not linked" + dot + page;
    const QString email = state.value("email").toString();
    return (email.isEmpty() ? QStringLiteral("Signed in") : email) + dot + page;
}

} // namespace vt::settings
