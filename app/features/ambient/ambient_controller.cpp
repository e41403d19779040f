/*
 * Holds the screensaver's visibility, the time of the last input and the conditions that block it.
 * Setters and holds only announce changed conditions; showing and hiding go through setShowing(),
 * which signals real changes only. Key events arrive through the event filter set by listen() and
 * end in handleKey(), which refreshes the input time and decides whether the event is taken.
 */
#include "features/ambient/ambient_controller.h"

#include "frame/route_kind.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QKeyEvent>
#include <QWindow>

namespace vt::ambient {

AmbientController::AmbientController(InputClock& clock, QObject* parent)
    : QObject(parent), clock_(clock), lastInputUs_(clock.nowUs()) {}

AmbientController::~AmbientController() {
    if (listened_) listened_->removeEventFilter(this);
}

AmbientController& AmbientController::of(FeatureEnv& env) {
    return env.shared.get<AmbientController>(
        [&env] { return std::make_unique<AmbientController>(env.clock); });
}

AmbientController* AmbientController::create(QQmlEngine*, QJSEngine*) {
    AmbientController* c = &of(programEnv());
    // The env's shared store owns the object; without this the QML engine would delete the
    // singleton too.
    QJSEngine::setObjectOwnership(c, QJSEngine::CppOwnership);
    return c;
}

void AmbientController::setAllowed(bool allowed) {
    if (allowed_ == allowed) return;
    allowed_ = allowed;
    emit conditionsChanged();
}

void AmbientController::setBusy(bool busy) {
    if (busy_ == busy) return;
    busy_ = busy;
    emit conditionsChanged();
}

bool AmbientController::blocked() const {
    if (!allowed_ || busy_) return true;
    for (const auto& hold : holds_)
        if (hold) return true;
    return false;
}

bool AmbientController::show() {
    setShowing(true);
    return true;
}

void AmbientController::dismiss() {
    setShowing(false);
    // Restarts the idle time; otherwise an idle check right after would still find the old time
    // and show the screensaver again.
    interacted();
}

void AmbientController::interacted() {
    lastInputUs_ = clock_.nowUs();
}

void AmbientController::setShowing(bool showing) {
    if (showing_ == showing) return;
    showing_ = showing;
    emit showingChanged();
}

void AmbientController::holdOff(QObject* owner) {
    if (!owner) return;
    holds_.removeAll(QPointer<QObject>());
    holds_.append(owner);
    // Qt clears QPointers before it emits destroyed, so the dead owner's entry is already null
    // here and goes with the removal.
    connect(owner, &QObject::destroyed, this, [this] {
        holds_.removeAll(QPointer<QObject>());
        emit conditionsChanged();
    });
    emit conditionsChanged();
}

bool AmbientController::allowedOver(int topKind, bool pip, bool livePip) {
    return topKind != RouteKind::player && topKind != RouteKind::live && !pip && !livePip;
}

// Example: Enter pressed while showing hides the screensaver and is taken, as are its repeats.
// Releases marked as repeats keep wokeKey_; the final release clears it and is taken too, so the
// next Enter passes.
bool AmbientController::handleKey(bool press, int key, bool autoRepeat) {
    interacted();
    if (wokeKey_ != 0 && key == wokeKey_) {
        if (press && autoRepeat) return true;
        // X11 sends a release before every repeat, marked as a repeat too.
        if (!press) {
            if (!autoRepeat) wokeKey_ = 0;
            return true;
        }
    }
    // Reached by another key, or by a fresh press of the waking key whose release never came;
    // either ends the taking.
    wokeKey_ = 0;
    if (showing_ && press) {
        wokeKey_ = key;
        dismiss();
        return true;
    }
    return false;
}

void AmbientController::listen(QObject* application) {
    if (listened_ == application) return;
    if (listened_) listened_->removeEventFilter(this);
    listened_ = application;
    if (application) application->installEventFilter(this);
}

// A key event goes to its window first and from there to the items; only the window's sighting
// counts, so each event is handled once.
bool AmbientController::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
    if (!watched->isWindowType()) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    return handleKey(type == QEvent::KeyPress, key->key(), key->isAutoRepeat());
}

} // namespace vt::ambient
