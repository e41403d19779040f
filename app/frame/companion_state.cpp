/*
 * Turns the core's loosely typed JSON into a CompanionState and keeps the latest one for an env.
 * The feed starts from the bridge's last value, then listens for the event; both go through take.
 * Each object replaces the whole record, so a key absent from a later message falls back to its
 * default instead of keeping its old value.
 */
#include "frame/companion_state.h"

#include "frame/feature_env.h"
#include "vantrel_names.h"

#include <QJsonArray>

namespace vt::companion {

std::optional<QString> CompanionState::code() const {
    // A pin sent as a JSON number, such as 1234, gives no code.
    if (!pin.isString() || pin.toString().isEmpty()) return std::nullopt;
    return pin.toString();
}

CompanionState readCompanionState(const QJsonObject& state) {
    CompanionState out;
    // Only an explicit false switches it off: a missing key, null or 0 leaves it true, while
    // running needs an explicit true.
    out.enabled = state.value("enabled") != QJsonValue(false);
    out.running = state.value("running") == QJsonValue(true);
    const QJsonValue name = state.value("name");
    if (name.isString()) out.name = name.toString();
    const QJsonValue address = state.value("address");
    if (address.isString() && !address.toString().isEmpty()) out.address = address.toString();
    const QJsonValue failure = state.value("failure");
    if (failure.isString() && !failure.toString().isEmpty()) out.failure = failure.toString();
    out.connected = state.value("connected").toInt(0);
    out.pin = state.value("pin");
    out.pinFor = state.value("pinFor");
    for (const QJsonValue& value : state.value("devices").toArray()) {
        const QJsonObject device = value.toObject();
        const QJsonValue deviceName = device.value("name");
        out.devices.push_back(
            {device.value("id").toString(),
             deviceName.isString() ? deviceName.toString() : QStringLiteral("Phone"),
             device.value("connected") == QJsonValue(true)});
    }
    return out;
}

CompanionFeed::CompanionFeed(bridge::CoreLink& core, QObject* parent) : QObject(parent) {
    const QJsonValue last = core.last(names::event::companionState);
    // A changed emitted here comes before anyone can connect, so a new user of the feed reads
    // state() first.
    if (!last.isUndefined()) take(last);
    std::weak_ptr<bool> alive = alive_;
    core.on(names::event::companionState, [this, alive](const QJsonValue& value) {
        if (!alive.expired()) take(value);
    });
}

CompanionFeed& CompanionFeed::of(FeatureEnv& env) {
    return env.shared.get<CompanionFeed>([&] { return std::make_unique<CompanionFeed>(env.core); });
}

void CompanionFeed::take(const QJsonValue& value) {
    if (!value.isObject()) return;
    state_ = readCompanionState(value.toObject());
    published_ = true;
    emit changed();
}

} // namespace vt::companion
