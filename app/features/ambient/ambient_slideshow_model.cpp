/*
 * Drives the slideshow as a chain: step() takes a slide and asks for its pictures, the last answer
 * leads to loaded() or failed(), and both lead back to step(), directly or through a timer. The id
 * of the pending timer sits in timer_, so stop() ends a waiting chain by cancelling it, while
 * running_ ends one that still waits for pictures. The level functions keep no time of their own:
 * they compute from the milliseconds the caller passes, and scale and offsets also read motion_,
 * which loaded() sets before it emits slideChanged.
 */
#include "features/ambient/ambient_slideshow_model.h"
#include "vantrel_names.h"

#include <QImageReader>
#include <QJsonObject>
#include <algorithm>
#include <memory>
#include <random>

namespace vt::ambient {
namespace {

QEasingCurve bezier(QPointF c1, QPointF c2) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return curve;
}

double clamp01(double t) {
    return std::clamp(t, 0.0, 1.0);
}

// A picture through the core's image cache: the cached file, and whether it decodes.
AmbientSlideshowModel::Preload corePreload(CoreLink& core) {
    // The core is held by reference, so it must outlive the returned function. An error reply, a
    // reply that is not a string and a file the reader cannot use all count as a failed picture.
    return [&core](const QString& url, std::function<void(bool)> done) {
        if (url.isEmpty()) return done(false);
        core.call(names::cmd::image, QJsonObject{{"url", url}},
                  [done](tl::expected<QJsonValue, QString> reply) {
                      done(reply && reply->isString() && QImageReader(reply->toString()).canRead());
                  });
    };
}

int randomPick(int n) {
    static std::mt19937 random(std::random_device{}());
    // The distribution includes both ends, hence n - 1; n must be at least 1.
    return std::uniform_int_distribution<int>(0, n - 1)(random);
}

} // namespace

double AmbientSlideshowModel::fadeCurve(double t) {
    static const QEasingCurve curve = bezier({0.4, 0.0}, {0.2, 1.0});
    return curve.valueForProgress(clamp01(t));
}

double AmbientSlideshowModel::easeOutCurve(double t) {
    static const QEasingCurve curve = bezier({0.0, 0.0}, {0.58, 1.0});
    return curve.valueForProgress(clamp01(t));
}

AmbientSlideshowModel::AmbientSlideshowModel(QObject* parent)
    : AmbientSlideshowModel(programEnv().clock, corePreload(programEnv().core), randomPick,
                            parent) {}

AmbientSlideshowModel::AmbientSlideshowModel(InputClock& clock, Preload preload, Pick pick,
                                             QObject* parent)
    : QObject(parent), clock_(clock), preload_(std::move(preload)), pick_(std::move(pick)) {}

AmbientSlideshowModel::~AmbientSlideshowModel() {
    stop();
}

void AmbientSlideshowModel::setSlides(const QVariantList& slides) {
    if (slides == slides_) return;
    slides_ = slides;
    emit slidesChanged();
}

void AmbientSlideshowModel::start() {
    if (running_) return;
    running_ = true;
    step();
}

void AmbientSlideshowModel::stop() {
    running_ = false;
    // Zero stands for no pending timer.
    if (timer_) clock_.cancelTimer(std::exchange(timer_, 0));
}

void AmbientSlideshowModel::wait(int ms) {
    timer_ = clock_.startTimer(ms, false, [this] {
        // Cleared before step(), which may store the id of a new timer here; clearing afterwards
        // would lose it and stop() could not cancel it.
        timer_ = 0;
        step();
    });
}

void AmbientSlideshowModel::step() {
    if (!running_) return;
    if (slides_.isEmpty()) return wait(kEmptyWaitMs);
    // The index runs on when the list changes: index 2 in a list of two gives entry 0.
    const QVariantMap slide = slides_.at(index_ % slides_.size()).toMap();
    ++index_;
    const QString backdrop = slide.value("backdropUrl").toString();
    const QString logo = slide.value("logoUrl").toString();
    // Both pictures load side by side; the slide goes on when both have answered.
    struct Pending {
        // A missing address answers at once and counts too. With a preload that answers
        // immediately, the first answer leaves 1, so the slide cannot go on before the second
        // picture has been dealt with.
        int left = 2;
        bool backdrop = false, logo = false;
    };
    auto pending = std::make_shared<Pending>();
    // An answer may come after the model has been destroyed; the guarded pointer is then null and
    // the answer is dropped.
    QPointer<AmbientSlideshowModel> self(this);
    auto finish = [self, pending, slide] {
        if (--pending->left == 0 && self && self->running_)
            self->loaded(slide, pending->backdrop, pending->logo);
    };
    if (backdrop.isEmpty()) {
        finish();
    } else {
        preload_(backdrop, [pending, finish](bool ok) {
            pending->backdrop = ok;
            finish();
        });
    }
    if (logo.isEmpty()) {
        finish();
    } else {
        preload_(logo, [pending, finish](bool ok) {
            pending->logo = ok;
            finish();
        });
    }
}

void AmbientSlideshowModel::loaded(const QVariantMap& slide, bool backdropOk, bool logoOk) {
    if (!backdropOk) return failed();
    // Holds the table's seven entries less the current one, so it must grow with kMotions. With
    // motion_ 5 it becomes 0, 1, 2, 3, 4, 6, and pick 5 gives motion 6.
    int others[6];
    int n = 0;
    for (int i = 0; i < int(kMotions.size()); ++i)
        if (i != motion_) others[n++] = i;
    motion_ = others[std::clamp(pick_(n), 0, n - 1)];
    backdrop_ = slide.value("backdropUrl").toString();
    logo_ = logoOk ? slide.value("logoUrl").toString() : QString();
    title_ = slide.value("title").toString();
    genres_ = slide.value("genres").toStringList().join(QString::fromUtf8(kGenreSeparator));
    const bool first = !ready_;
    ready_ = true;
    if (first) emit readyChanged();
    emit slideChanged();
    timer_ = clock_.startTimer(kSlideMs, false, [this] {
        timer_ = 0;
        failures_ = 0;
        step();
    });
}

void AmbientSlideshowModel::failed() {
    ++failures_;
    // With two slides the first failure steps on at once and the second ends the round. The count
    // also starts afresh after a slide has played.
    if (failures_ >= slides_.size()) {
        failures_ = 0;
        return wait(kRoundPauseMs);
    }
    step();
}

double AmbientSlideshowModel::backdropAt(double ms) const {
    if (ms < kFadeInMs) return fadeCurve(ms / kFadeInMs);
    if (ms < kBackdropOutAt) return 1;
    // At 12,600 ms this is 1 - 350 / 700 = 0.5. From 12,950 ms the argument is zero or less and
    // the curve's clamp holds the level at 0, which makes the closing black.
    return fadeCurve(1 - (ms - kBackdropOutAt) / kBackdropOutMs);
}

double AmbientSlideshowModel::titleAt(double ms) const {
    if (ms < kTitleInAt) return 0;
    if (ms < kTitleInAt + kTitleInMs) return easeOutCurve((ms - kTitleInAt) / kTitleInMs);
    if (ms < kTitleOutAt) return 1;
    return fadeCurve(1 - (ms - kTitleOutAt) / kTitleOutMs);
}

double AmbientSlideshowModel::genresAt(double ms) const {
    if (ms < kGenresInAt) return 0;
    if (ms < kGenresInAt + kGenresInMs) return easeOutCurve((ms - kGenresInAt) / kGenresInMs);
    if (ms < kGenresOutAt) return 1;
    return fadeCurve(1 - (ms - kGenresOutAt) / kGenresOutMs);
}

double AmbientSlideshowModel::motionAt(double ms) const {
    return clamp01(ms / kMotionMs);
}

double AmbientSlideshowModel::scaleAt(double ms) const {
    const Motion& m = kMotions[motion_];
    return m.startScale + (m.endScale - m.startScale) * motionAt(ms);
}

double AmbientSlideshowModel::xAt(double ms) const {
    const Motion& m = kMotions[motion_];
    return m.startX + (m.endX - m.startX) * motionAt(ms);
}

double AmbientSlideshowModel::yAt(double ms) const {
    const Motion& m = kMotions[motion_];
    return m.startY + (m.endY - m.startY) * motionAt(ms);
}

} // namespace vt::ambient
