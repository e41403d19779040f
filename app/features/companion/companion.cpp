/*
 * Passes each change of the companion state on to QML, the mirror and the pairing dialog. The
 * feed's changed signal runs followFeed(), which notifies the groups that moved, gives the mirror
 * the number of connected phones and then opens or withdraws the dialog. pinShowing_ ties
 * followFeed(), showPin() and pinClosed() together, so that one code doesn't open a second dialog.
 * Until start() has handed over a mirror, only the notifying takes place.
 */
#include "features/companion/companion.h"

#include "features/companion/mirror.h"
#include "frame/told.h"
#include "vantrel_names.h"

#include <QJsonArray>
#include <QQmlEngine>

namespace vt::companion {

QString pinTitle(const CompanionState& state) {
    const QString phone = state.pinFor.toString();
    return QStringLiteral("Pair ") + (phone.isEmpty() ? QStringLiteral("your phone") : phone);
}

// feed_ refers to the object ownFeed_ holds, so ownFeed_ has to stay declared before it in the
// class.
Companion::Companion(CoreLink& core, QObject* parent)
    : QObject(parent), core_(core), ownFeed_(std::make_unique<CompanionFeed>(core)),
      feed_(*ownFeed_) {
    connect(&feed_, &CompanionFeed::changed, this, &Companion::followFeed);
    tell();
}

Companion::Companion(CoreLink& core, CompanionFeed& feed, QObject* parent)
    : QObject(parent), core_(core), feed_(feed) {
    connect(&feed_, &CompanionFeed::changed, this, &Companion::followFeed);
    tell();
}

// Defined here because the header only forward-declares CompanionMirror, and destroying the
// unique_ptr needs the complete type.
Companion::~Companion() = default;

Companion& Companion::of(FeatureEnv& env) {
    return env.shared.get<Companion>(
        [&] { return std::make_unique<Companion>(env.core, CompanionFeed::of(env)); });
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
    // mirror_ is already set, so a change brought by this state reaches the mirror and the dialog
    // as well.
    if (!last.isUndefined()) feed_.take(last);
    core_.call(names::cmd::companion_state, {},
               [this, alive](tl::expected<QJsonValue, QString> reply) {
                   if (!alive.expired() && reply) feed_.take(*reply);
               });
}

void Companion::tell() {
    if (changedSince(serviceTold_, {published(), enabled(), running(), name(), address()}))
        emit serviceChanged();
    if (changedSince(phonesTold_, {connected(), devices()})) emit phonesChanged();
    if (changedSince(pinTold_, {pin(), pinTitleText()})) emit pinChanged();
}

void Companion::followFeed() {
    tell();
    if (!mirror_) return;
    mirror_->follow(state().connected);
    if (!state().code()) {
        // The flag stays set until pinClosed() is called, which then finds no code and sends no
        // cancel.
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
    // Set before the call, so that a state arriving while the host opens the dialog doesn't open
    // another.
    pinShowing_ = true;
    QVariant shown;
    QMetaObject::invokeMethod(pairingHost_, "showPin", Q_RETURN_ARG(QVariant, shown));
    // If the call fails, shown stays invalid and reads as false, just like a refusal by the host.
    if (!shown.toBool()) pinShowing_ = false;
}

void Companion::pinClosed() {
    if (!pinShowing_) return;
    pinShowing_ = false;
    // A code that still waits means the dialog was closed before the pairing ended, so the core is
    // told to drop it.
    if (state().code()) core_.send(names::cmd::companion_cancelPin, {});
}

QVariantList Companion::devices() const {
    QVariantList out;
    for (const CompanionDevice& device : state().devices)
        out << QVariantMap{
            {"id", device.id}, {"name", device.name}, {"connected", device.connected}};
    return out;
}

} // namespace vt::companion
