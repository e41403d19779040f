#include "companion.h"

#include "mirror.h"
#include "vantrel_names.h"

#include <QJsonArray>
#include <QQmlEngine>

namespace vt::companion {

std::optional<QString> CompanionState::code() const {
    if (!pin.isString() || pin.toString().isEmpty()) return std::nullopt;
    return pin.toString();
}

CompanionState readCompanionState(const QJsonObject& state) {
    CompanionState out;
    out.enabled = state.value("enabled") != QJsonValue(false);
    out.running = state.value("running") == QJsonValue(true);
    const QJsonValue name = state.value("name");
    if (name.isString()) out.name = name.toString();
    const QJsonValue address = state.value("address");
    if (address.isString() && !address.toString().isEmpty()) out.address = address.toString();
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

QString pinTitle(const CompanionState& state) {
    const QString phone = state.pinFor.toString();
    return QStringLiteral("Pair ") + (phone.isEmpty() ? QStringLiteral("your phone") : phone);
}

Companion::Companion(CoreLink& core, QObject* parent) : QObject(parent), core_(core) {
    const QJsonValue last = core.last(names::event::companionState);
    if (!last.isUndefined()) take(last);
    std::weak_ptr<bool> alive = alive_;
    core.on(names::event::companionState, [this, alive](const QJsonValue& value) {
        if (!alive.expired()) take(value);
    });
}

Companion::~Companion() = default;

Companion& Companion::of(FeatureEnv& env) {
    return env.shared.get<Companion>([&] { return std::make_unique<Companion>(env.core); });
}

Companion* Companion::create(QQmlEngine*, QJSEngine*) {
    Companion* companion = &of(programEnv());
    QQmlEngine::setObjectOwnership(companion, QQmlEngine::CppOwnership);
    return companion;
}

void Companion::start(std::unique_ptr<CompanionMirror> mirror) {
    if (mirror_ || !mirror) return;
    mirror_ = std::move(mirror);
    std::weak_ptr<bool> alive = alive_;
    core_.on(names::event::companionInput, [this, alive](const QJsonValue& value) {
        if (!alive.expired()) mirror_->input(value);
    });
    const QJsonValue last = core_.last(names::event::companionState);
    if (!last.isUndefined()) take(last);
    core_.call(names::cmd::companion_state, {},
               [this, alive](tl::expected<QJsonValue, QString> reply) {
                   if (!alive.expired() && reply) take(*reply);
               });
}

void Companion::take(const QJsonValue& value) {
    if (!value.isObject()) return;
    state_ = readCompanionState(value.toObject());
    published_ = true;
    emit changed();
    if (!mirror_) return;
    mirror_->follow(state_.connected);
    if (!state_.code()) {
        if (pinShowing_) emit pinWithdrawn();
    } else if (!pinShowing_) {
        showPin();
    }
}

void Companion::setPairingHost(QObject* host) {
    pairingHost_ = host;
}

// Without a host over the application root nothing shows; the next state with a code tries
// again.
void Companion::showPin() {
    if (!pairingHost_) return;
    pinShowing_ = true;
    QVariant shown;
    QMetaObject::invokeMethod(pairingHost_, "showPin", Q_RETURN_ARG(QVariant, shown));
    if (!shown.toBool()) pinShowing_ = false;
}

void Companion::pinClosed() {
    if (!pinShowing_) return;
    pinShowing_ = false;
    if (state_.code()) core_.send(names::cmd::companion_cancelPin, {});
}

QVariantList Companion::devices() const {
    QVariantList out;
    for (const CompanionDevice& device : state_.devices)
        out << QVariantMap{
            {"id", device.id}, {"name", device.name}, {"connected", device.connected}};
    return out;
}

} // namespace vt::companion
