/*
 * Turns loosely typed device maps and the companion state into rows of display text, and supplies
 * the button and action lists that go with them. Each row builder walks its list once, carries the
 * id or code through unchanged and fills gaps with fallback wording from the small helpers at the
 * top. Only the two fixed lists are kept between calls, so rows depend on the argument alone. A
 * missing key reads as an invalid QVariant, which becomes false, an empty string or an empty list,
 * so an incomplete map gives a plainer row instead of failing.
 */
#include "features/settings/remote_rows.h"

#include "input/remote_command.h"

#include <algorithm>

namespace vt::settings::remotes {
namespace {

QString deviceName(const QVariantMap& device) {
    const QString name = device.value("name").toString();
    return name.isEmpty() ? QStringLiteral("Remote") : name;
}

// The parts that have a text, joined by " · ".
QString joined(const QStringList& parts) {
    // Empty parts are dropped before joining, so no separator is left dangling: {"USB", "",
    // "Customized"} gives "USB · Customized".
    QStringList kept;
    for (const QString& part : parts)
        if (!part.isEmpty()) kept << part;
    return kept.join(QString::fromUtf8(" · "));
}

// Up to three parts. A disconnected device with no profile and changed buttons reads "Not
// connected · Standard remote buttons · Customized"; once connected, its bus label takes the first
// place, or drops out if empty.
QString remoteLine(const QVariantMap& device) {
    const bool connected = device.value("connected").toBool();
    const QVariant profile = device.value("profile");
    return joined(
        {connected ? device.value("busLabel").toString() : QStringLiteral("Not connected"),
         profile.isValid() && !profile.toString().isEmpty()
             ? profile.toString()
             : QStringLiteral("Standard remote buttons"),
         device.value("customized").toBool() ? QStringLiteral("Customized") : QString()});
}

} // namespace

const QStringList& mainButtons() {
    static const QStringList buttons{"up",   "down", "left", "right",    "select",
                                     "back", "home", "menu", "playPause"};
    return buttons;
}

const QStringList& offeredActions() {
    // Built on the first call and kept for the rest of the program, which is what makes returning
    // a reference valid.
    static const QStringList actions = [] {
        // The loop counts through the enum's numeric values, so a command inserted between up and
        // channelDown is offered without a change here, and reordering the enum reorders the
        // picker.
        QStringList out;
        // Every command from up to channelDown, then none; forward, favorites, guide and
        // refresh are not bindings the core takes.
        for (int i = int(input::RemoteCommand::up); i <= int(input::RemoteCommand::channelDown);
             ++i)
            out << input::commandName(input::RemoteCommand(i));
        out << input::commandName(input::RemoteCommand::none);
        return out;
    }();
    return actions;
}

bool doesSomething(const QVariant& action) {
    const auto command = input::commandByName(action.toString());
    // The first test covers names that match no command; dereferencing the empty result would be
    // undefined.
    return command && *command != input::RemoteCommand::none;
}

QString actionLabel(const QVariant& action) {
    const auto command = input::commandByName(action.toString());
    return input::commandLabel(command.value_or(input::RemoteCommand::none));
}

QVariantMap deviceById(const QVariantList& devices, const QString& id) {
    // Linear search; with duplicate ids the first device in the list wins.
    for (const QVariant& device : devices) {
        const QVariantMap map = device.toMap();
        if (map.value("id").toString() == id) return map;
    }
    return {};
}

QVariantMap buttonByCode(const QVariantMap& device, const QString& code) {
    for (const QVariant& button : device.value("buttons").toList()) {
        const QVariantMap map = button.toMap();
        if (map.value("code").toString() == code) return map;
    }
    return {};
}

QVariantList remoteRows(const QVariantList& devices) {
    // Two buckets keep the incoming order within each group: A away, B connected, C away, D
    // connected comes out as B, D, A, C.
    QVariantList connected, away;
    for (const QVariant& value : devices) {
        const QVariantMap device = value.toMap();
        if (!device.value("remote").toBool()) continue;
        const bool on = device.value("connected").toBool();
        // "unreadable" needs a connection too: a device that is away is not flagged, even when
        // "readable" is false or missing.
        const QVariantMap row{{"id", device.value("id")},
                              {"name", deviceName(device)},
                              {"line", remoteLine(device)},
                              {"connected", on},
                              {"unreadable", on && !device.value("readable").toBool()}};
        (on ? connected : away) << row;
    }
    return connected + away;
}

QVariantList otherRows(const QVariantList& devices) {
    QVariantList rows;
    for (const QVariant& value : devices) {
        const QVariantMap device = value.toMap();
        // A device that is neither a remote nor connected appears in no list, here or in
        // remoteRows.
        if (device.value("remote").toBool() || !device.value("connected").toBool()) continue;
        // "automatic" tells whether a remoteChoice is present at all, not what it says: a stored
        // false counts as much as a true.
        rows << QVariantMap{
            {"id", device.value("id")},
            {"name", deviceName(device)},
            {"line", joined({device.value("busLabel").toString(), device.value("ids").toString()})},
            {"automatic", device.value("remoteChoice").isValid()}};
    }
    return rows;
}

QString phoneAppSubtitle(const companion::CompanionState& state) {
    // The order of the checks matters: switched off wins over a failure, so an old failure text
    // does not show while the feature is off.
    if (!state.enabled) return QStringLiteral("Let Vantrel Remote on your phone control Vantrel.");
    // Not listening: no name or address to follow, they would lead a phone elsewhere.
    if (state.failure) return *state.failure;
    QString text =
        QStringLiteral("Vantrel Remote on your phone: touchpad, keyboard, remote buttons, and "
                       "Settings you can type on the phone. Open it on the same Wi-Fi and pick ") +
        state.name;
    // The address is optional; the full stop is added after it, so the sentence ends properly with
    // or without the bracket.
    if (state.address) text += " (or type " + *state.address + ")";
    return text + ".";
}

QVariantList phoneRows(const companion::CompanionState& state) {
    QVariantList rows;
    for (const companion::CompanionDevice& phone : state.devices) {
        rows << QVariantMap{
            {"id", phone.id},
            {"name", phone.name},
            {"subtitle",
             QString::fromUtf8(phone.connected ? "Connected now · select to forget this phone"
                                               : "Paired · select to forget this phone")},
            {"icon", phone.connected ? "link" : "phone"}};
    }
    return rows;
}

QVariantList buttonRows(const QVariantMap& device) {
    QVariantList rows;
    for (const QVariant& value : device.value("buttons").toList()) {
        const QVariantMap button = value.toMap();
        // The "custom" flag alone picks the wording; action and default are not compared. With a
        // default of none, an unchanged button reads "Does nothing" and a changed one "Changed ·
        // default: nothing".
        const bool custom = button.value("custom").toBool();
        const QVariant action = button.value("action");
        const QVariant fallback = button.value("defaultAction");
        QString subtitle;
        if (!custom)
            subtitle = doesSomething(fallback) ? QStringLiteral("Default")
                                               : QStringLiteral("Does nothing");
        else
            subtitle =
                QString::fromUtf8("Changed · default: ") +
                (doesSomething(fallback) ? actionLabel(fallback) : QStringLiteral("nothing"));
        // The raw action names go along with the label, because labels are display text and cannot
        // stand in for command names.
        rows << QVariantMap{{"code", button.value("code")},
                            {"label", button.value("label")},
                            {"subtitle", subtitle},
                            {"actionLabel", actionLabel(action)},
                            {"custom", custom},
                            {"action", action},
                            {"defaultAction", fallback}};
    }
    return rows;
}

} // namespace vt::settings::remotes
