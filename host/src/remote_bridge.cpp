/*
 * Input arrives here twice: as raw records from reader threads and as Qt events for the watched
 * window. Records are queued to the main thread and given to the core, and the code it returns is
 * remembered in swallowed_ with the time. The event filter then asks swallowed_ whether to hold
 * back a matching key or mouse event, using the same clock. Keys that pass may still be
 * application commands, offered first to the core and then, by name, to the interface's channel.
 */
#include "remote_bridge.h"

#include "app_commands.h"
#include "remote_channel.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>

#include <vantrel_core.h>

#include <chrono>
#include <cstddef>

namespace vt::host {
namespace {

// The reader's records go to the core as they are: the two layouts must stay one.
using vt::platform::RawRecord;
// The core takes a bare pointer and a size, so the compiler can't compare the types at the call.
// Equal sizes alone would miss two swapped fields, hence the offsets too.
static_assert(sizeof(RawRecord) == sizeof(vt_remote_record));
static_assert(offsetof(RawRecord, kind) == offsetof(vt_remote_record, kind));
static_assert(offsetof(RawRecord, device) == offsetof(vt_remote_record, device));
static_assert(offsetof(RawRecord, code) == offsetof(vt_remote_record, code));
static_assert(offsetof(RawRecord, value) == offsetof(vt_remote_record, value));
static_assert(offsetof(RawRecord, time_ms) == offsetof(vt_remote_record, time_ms));
static_assert(offsetof(RawRecord, report) == offsetof(vt_remote_record, report));
static_assert(offsetof(RawRecord, report_size) == offsetof(vt_remote_record, report_size));

// A steady clock keeps the ages of remembered codes right when the system time is changed.
std::uint64_t steady_ms() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// 0 stands for a button without a number here; the event filter lets such buttons through.
std::uint64_t button_number(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 3;
    default:
        return 0;
    }
}

} // namespace

RemoteBridge::RemoteBridge(CoreRemote core, std::unique_ptr<vt::platform::RawInput> raw,
                           RemoteChannel* channel, Clock clock, QObject* parent)
    : QObject(parent), core_(core), raw_(std::move(raw)), channel_(channel),
      clock_(clock ? std::move(clock) : steady_ms) {
    // The core is started before the readers, so no record reaches it earlier. Without a reader
    // the bridge still handles application commands.
    if (core_.start) core_.start();
    if (!raw_) return;
    // Readers call from their own threads; the core's functions run on the main thread only.
    QPointer<RemoteBridge> self(this);
    raw_->start(
        [self](const vt::platform::RawRecord& record) {
            // The queued call owns a copy of the record, since it runs after the reader's callback
            // has returned. It checks the pointer again because the bridge may be gone by then.
            QMetaObject::invokeMethod(
                self.data(),
                [self, record] {
                    if (self) self->handle_record(record);
                },
                Qt::QueuedConnection);
        },
        [self](const vt::platform::RawDeviceChange& change) {
            QMetaObject::invokeMethod(
                self.data(),
                [self, change] {
                    if (self) self->handle_device_change(change);
                },
                Qt::QueuedConnection);
        });
}

RemoteBridge::~RemoteBridge() {
    if (raw_) raw_->stop();
}

// On the application, not the window: the interface filters the window's events too, and a
// window's filters run last-installed first. Application filters run before all of them, so the
// core sees every key first whatever the interface installs later.
void RemoteBridge::watch(QWindow* window) {
    watched_ = window;
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

void RemoteBridge::handle_record(const vt::platform::RawRecord& record) {
    if (!core_.input) return;
    // The time remembered is that of handling, from clock_, not the record's own time_ms, so it
    // can be compared with the times the event filter passes.
    std::uint16_t code = core_.input(&record, sizeof record);
    swallowed_.remember(code, clock_());
}

void RemoteBridge::handle_device_change(const vt::platform::RawDeviceChange& change) {
    if (core_.device_change)
        core_.device_change(change.description.c_str(), change.arrived ? 1 : 0);
}

// True means the key is used up. For "next" (11) the core is asked first, and only if it declines
// does the channel get the name. Volume up (10) has no name, so when the core declines it the
// result is false and Qt delivers the key as usual.
bool RemoteBridge::handle_appcommand(int number) {
    if (core_.appcommand && core_.appcommand(number)) return true;
    auto name = app_command_name(number);
    if (!name) return false;
    if (channel_)
        channel_->invoke(QStringLiteral("command"),
                         QString::fromLatin1(name->data(), static_cast<qsizetype>(name->size())));
    return true;
}

bool RemoteBridge::eventFilter(QObject* watched, QEvent* event) {
    // An application-wide filter sees events for other objects too; these pass untouched.
    if (!watched_ || watched != watched_.data()) return false;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool press = event->type() == QEvent::KeyPress;
        // This test comes before the command lookup so that a key the core already took as raw
        // input doesn't act again as a command. Key_MediaNext, for example, is tried as 0xB0 here
        // and becomes command 11 only if it isn't swallowed.
        if (auto vk = virtual_key_for(key->key());
            vk && swallowed_.swallow(press ? InputEvent::key_down : InputEvent::key_up,
                                     static_cast<std::uint64_t>(*vk), clock_()))
            return true;
        if (auto number = app_command_for_key(key->key())) {
            // Only the press runs the command; a release merely decides whether it is held back,
            // without asking the core.
            if (press) return handle_appcommand(*number);
            return app_command_name(*number)
                .has_value(); // the press was handled; so is its release
        }
        return false;
    }
    // A double-click event is matched as a press, so it can be held back like one.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
        auto button = button_number(static_cast<QMouseEvent*>(event)->button());
        if (button == 0) return false;
        auto kind = event->type() == QEvent::MouseButtonRelease ? InputEvent::button_release
                                                                : InputEvent::button_press;
        return swallowed_.swallow(kind, button, clock_());
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace vt::host
