/*
 * Decides when the screensaver comes up and keeps its slides. A repeating timer runs check(),
 * which compares the controller's last input time with the settings and shows or dismisses through
 * the controller; the controller's signal then leads to onShowing(), which reuses the slides or
 * fetches new ones. Pointer events come from a filter on the host's window and feed the same input
 * time. The core, clock and controller are held by reference and must outlive the model.
 */
#include "features/ambient/ambient_host_model.h"
#include "vantrel_names.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <random>

namespace vt::ambient {
namespace {

void randomOrder(QVariantList& slides) {
    static std::mt19937 random(std::random_device{}());
    std::shuffle(slides.begin(), slides.end(), random);
}

} // namespace

AmbientSettings AmbientSettings::read(const QJsonValue& value) {
    AmbientSettings settings;
    // A value that is no object reads as an empty one, which leaves the defaults: enabled, five
    // minutes.
    const QJsonObject object = value.toObject();
    settings.enabled = object.value("enabled").toBool(true);
    const QJsonValue timeout = object.value("timeoutMinutes");
    if (timeout.isDouble() && timeout.toDouble() >= 1) settings.timeoutMinutes = timeout.toInt();
    return settings;
}

AmbientHostModel::AmbientHostModel(QObject* parent)
    : AmbientHostModel(programEnv().core, programEnv().clock, AmbientController::of(programEnv()),
                       randomOrder, parent) {}

AmbientHostModel::AmbientHostModel(CoreLink& core, InputClock& clock, AmbientController& controller,
                                   Shuffle shuffle, QObject* parent)
    : QObject(parent), core_(core), clock_(clock), controller_(controller),
      shuffle_(std::move(shuffle)) {
    settings_ = AmbientSettings::read(core_.last(names::event::ambient));
    // The subscription is not withdrawn in the destructor, so the callback has to notice by itself
    // that the model is gone.
    QPointer<AmbientHostModel> self(this);
    core_.on(names::event::ambient, [self](const QJsonValue& value) {
        if (self) self->settings_ = AmbientSettings::read(value);
    });
    connect(&controller_, &AmbientController::showingChanged, this, &AmbientHostModel::onShowing);
    checkTimer_ = clock_.startTimer(kCheckMs, true, [this] { check(); });
    firstFetchTimer_ = clock_.startTimer(kFirstFetchMs, false, [this] {
        // The one-shot timer has fired; zero tells the destructor there is nothing left to cancel.
        firstFetchTimer_ = 0;
        if (settings_.enabled) refresh();
    });
}

AmbientHostModel::~AmbientHostModel() {
    clock_.cancelTimer(checkTimer_);
    if (firstFetchTimer_) clock_.cancelTimer(firstFetchTimer_);
    if (window_) window_->removeEventFilter(this);
}

void AmbientHostModel::check() {
    if (settings_.enabled && !controller_.blocked()) {
        if (controller_.showing()) return;
        const qint64 idleUs = clock_.nowUs() - controller_.lastInputUs();
        // Five minutes make 300,000,000 µs. The cast comes before the multiplication because a
        // 32-bit int would overflow from 36 minutes on (2,160,000,000).
        if (idleUs >= qint64(settings_.timeoutMinutes) * 60 * 1000 * 1000) controller_.show();
    } else if (controller_.showing()) {
        // Also hides a screensaver already up when it gets disabled or blocked meanwhile.
        controller_.dismiss();
    }
}

void AmbientHostModel::onShowing() {
    // Reset on showing and on hiding alike, so movement from one showing never counts towards the
    // next.
    travel_ = 0;
    emit pointerTravelChanged();
    emit showingChanged();
    if (!controller_.showing()) return;
    emit focusReleaseRequested();
    const bool stale = !fetchedAtUs_ || clock_.nowUs() - *fetchedAtUs_ > kStaleUs;
    if (stale || slides_.isEmpty()) {
        refresh();
    } else {
        if (shuffle_) shuffle_(slides_);
        emit slidesChanged();
    }
}

void AmbientHostModel::refresh() {
    if (fetching_) return;
    fetching_ = true;
    QPointer<AmbientHostModel> self(this);
    core_.call(names::cmd::ambient_slides, {}, [self](tl::expected<QJsonValue, QString> reply) {
        if (!self) return;
        // Cleared before the early returns; after a failed reply a flag left set would stop every
        // later refresh.
        self->fetching_ = false;
        // A failed fetch sets the time too: with old slides at hand the next try waits until they
        // are stale, while with none every showing asks again.
        self->fetchedAtUs_ = self->clock_.nowUs();
        if (!reply || !reply->isArray()) return;
        QVariantList slides;
        for (const QJsonValue& slide : reply->toArray())
            if (slide.isObject()) slides.append(slide.toObject().toVariantMap());
        if (slides.isEmpty()) return;
        self->slides_ = std::move(slides);
        emit self->slidesChanged();
    });
}

void AmbientHostModel::pointerMoved(QPointF at, bool buttonHeld) {
    // Kept up to date even while nothing shows, so the first move of a showing is measured from
    // the pointer's real last place. The very first move has no start and adds nothing.
    const std::optional<QPointF> from = std::exchange(lastPointer_, at);
    controller_.interacted();
    if (buttonHeld || !controller_.showing() || !from) return;
    // Adds up the path, not the distance from the start: 30 pixels right and 12 back make 42,
    // which is over 40 and dismisses.
    travel_ += std::hypot(at.x() - from->x(), at.y() - from->y());
    emit pointerTravelChanged();
    if (travel_ > kTravel) controller_.dismiss();
}

void AmbientHostModel::pointerPressed() {
    controller_.interacted();
}

void AmbientHostModel::wheeled() {
    controller_.interacted();
}

void AmbientHostModel::tapped() {
    if (controller_.showing()) controller_.dismiss();
}

void AmbientHostModel::watch(QQuickItem* host) {
    host_ = host;
    QQuickWindow* window = host ? host->window() : nullptr;
    // The same window keeps its one filter, while the new host already serves for mapping
    // positions.
    if (window == window_.data()) return;
    if (window_) window_->removeEventFilter(this);
    window_ = window;
    if (window) window->installEventFilter(this);
}

// The window's pointer events, seen before any item gets them and never taken.
bool AmbientHostModel::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_.data()) return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPointF at =
            host_ ? host_->mapFromScene(mouse->scenePosition()) : mouse->scenePosition();
        pointerMoved(at, mouse->buttons() != Qt::NoButton);
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
        pointerPressed();
        break;
    case QEvent::Wheel:
        wheeled();
        break;
    default:
        break;
    }
    return false;
}

} // namespace vt::ambient
