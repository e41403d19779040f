// RemoteInput: the device list, learning, notices and the in-use flags.

#include "input/remote_device.h"
#include "input/remote_input.h"
#include "vantrel_names.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLineF>

namespace vt::input {
namespace {

constexpr int noticeMs = 4000;
// 20 seconds in the clock's microseconds, whereas noticeMs is in milliseconds.
constexpr qint64 unmappedQuietUs = 20'000'000;
// Movement up to this distance is taken as jitter, not as someone using the pointer.
constexpr double pointerSlackPx = 24;

QVariantMap hint(const char* glyph, const char* text) {
    return {{"glyph", glyph}, {"text", text}};
}

} // namespace

// Replaces the whole list each time; a value that is not an object leaves it empty with no
// learning under way.
void RemoteInput::onRemotes(const QJsonValue& value) {
    const QJsonObject state = value.toObject();
    QVariantList devices;
    for (const QJsonValue& device : state.value("devices").toArray())
        devices << readDevice(device.toObject());
    devices_ = devices;
    learningId_ = state.value("learning").toString();
    emit devicesChanged();
}

// An action that names no command is passed on as null, but the button is still reported.
void RemoteInput::onLearn(const QJsonValue& value) {
    const QJsonObject event = value.toObject();
    const auto command = commandByName(event.value("action").toString());
    emit learned({
        {"id", event.value("id").toString()},
        {"code", event.value("code").toString()},
        {"label", event.value("label").toString()},
        {"action", command ? QVariant(commandName(*command)) : QVariant()},
    });
}

void RemoteInput::onUnmapped(const QJsonValue& value) {
    markRemoteInUse();
    const qint64 now = clock_.nowUs();
    // Measured from the last notice shown, not from the last press, so a button pressed over and
    // over brings the notice back every 20 seconds. The quiet time is shared by all buttons.
    if (lastUnmappedNoticeUs_ && now - *lastUnmappedNoticeUs_ < unmappedQuietUs) return;
    lastUnmappedNoticeUs_ = now;
    const QString label = value.toObject().value("label").toString();
    showNotice("\"" + label + "\" does nothing yet",
               QString::fromUtf8("Choose what it does in Settings › Remotes"));
}

void RemoteInput::showNotice(const QString& title, const QString& name) {
    noticeShown_ = true;
    noticeTitle_ = title;
    noticeName_ = name;
    emit noticeChanged();
    // Without this the previous notice's timer would take the new notice down early.
    if (noticeTimer_ != 0) clock_.cancelTimer(noticeTimer_);
    noticeTimer_ = clock_.startTimer(noticeMs, false, [this] {
        // Zero marks that no timer is running, so the next notice does not cancel one that has
        // already fired.
        noticeTimer_ = 0;
        noticeShown_ = false;
        noticeTitle_.clear();
        noticeName_.clear();
        emit noticeChanged();
    });
}

// Dropping the anchor makes the pointer earn its way back: the next movement sets a new anchor and
// the distance counts from there.
void RemoteInput::markRemoteInUse() {
    pointerAnchor_.reset();
    setRemoteInUse(true);
}

void RemoteInput::setRemoteInUse(bool on) {
    if (remoteInUse_ == on) return;
    remoteInUse_ = on;
    emit remoteInUseChanged();
}

void RemoteInput::setPadInUse(bool on) {
    if (padInUse_ == on) return;
    padInUse_ = on;
    emit padInUseChanged();
}

// The new resting place is stored even when the pointer already rests, so the distance is measured
// from the latest key press; the signal is sent just on the change.
void RemoteInput::restPointer(std::optional<QPointF> at) {
    restAt_ = at;
    if (pointerResting_) return;
    pointerResting_ = true;
    emit pointerRestingChanged();
}

// Two independent distances are kept: one from restAt_ ends the pointer's rest, one from
// pointerAnchor_ ends the use of the remote.
void RemoteInput::pointerMoved(QPointF position) {
    pointerSeen_ = position;
    if (pointerResting_) {
        // With no known place yet, the first movement only sets one and does not wake the pointer.
        if (!restAt_) {
            restAt_ = position;
        } else if (QLineF(*restAt_, position).length() > pointerSlackPx) {
            pointerResting_ = false;
            emit pointerRestingChanged();
        }
    }
    if (!remoteInUse_) return;
    // The anchor stays put during small movements, so slow drift adds up. From (100,100), a move
    // to (110,120) is about 22 pixels and changes nothing; (120,120) is about 28 and hands control
    // back to the pointer.
    if (!pointerAnchor_) pointerAnchor_ = position;
    if (QLineF(*pointerAnchor_, position).length() > pointerSlackPx) {
        setRemoteInUse(false);
        setPadInUse(false);
        pointerAnchor_.reset();
    }
}

void RemoteInput::startLearning(const QString& id) {
    core_.send(names::cmd::remotes_learn, {{"id", id}});
}

// The same command as starting, told apart by carrying no id.
void RemoteInput::stopLearning() {
    core_.send(names::cmd::remotes_learn, QJsonObject{});
}

void RemoteInput::setAction(const QString& id, const QString& code,
                            std::optional<RemoteCommand> command, CoreLink::Reply done) {
    // No command is sent as the word "system", since an absent action has to be spelled out for
    // the core.
    const QString action = command ? commandName(*command) : QStringLiteral("system");
    core_.call(names::cmd::remotes_setAction, {{"id", id}, {"code", code}, {"action", action}},
               std::move(done));
}

void RemoteInput::setRemote(const QString& id, const QVariant& remote) {
    // Anything but a bool is sent as JSON null, which keeps "no choice" distinct from false.
    const QJsonValue choice =
        remote.typeId() == QMetaType::Bool ? QJsonValue(remote.toBool()) : QJsonValue();
    core_.send(names::cmd::remotes_setRemote, {{"id", id}, {"remote", choice}});
}

void RemoteInput::forget(const QString& id) {
    core_.send(names::cmd::remotes_forget, {{"id", id}});
}

void RemoteInput::reset(const QString& id) {
    core_.send(names::cmd::remotes_reset, {{"id", id}});
}

// Select and Back head the list for every route; a games route other than "retro" gets just these
// two.
QVariantList RemoteInput::padHints(int routeKind, const QString& section) {
    QVariantList hints{hint("a", "Select"), hint("b", "Back")};
    if (routeKind == RouteKind::games && section == "retro") {
        hints << hint("x", "Quick play") << hint("y", "Search") << hint("bumpers", "Systems")
              << hint("menu", "Options");
    } else if (routeKind == RouteKind::main) {
        hints << hint("bumpers", "Tabs") << hint("y", "Search") << hint("menu", "Menu");
    }
    return hints;
}

// The route is read by its property names, and a player gets no hints because its buttons follow
// the transport layout.
QVariantList RemoteInput::padHintsFor(QObject* route) {
    if (!route) return {};
    const auto kind = static_cast<RouteKind::Kind>(route->property("kind").toInt());
    if (kind == RouteKind::player) return {};
    return padHints(kind, route->property("section").toString());
}

} // namespace vt::input
