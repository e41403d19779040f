#pragma once
// AmbientHostModel: the logic of the host around the page stack that brings the screensaver
// up. Every second it checks the idle time against the "ambient" state (enabled,
// timeoutMinutes); it watches the pointer over the whole window without taking part in
// hit-testing (any press, drag or wheel counts as input; plain movement of more than 40
// logical pixels in all while the screensaver shows hides it); it keeps the slides of
// "ambient.slides": a first fetch 20 s after the start (only when enabled), and on every
// showing a new fetch when the last one ended more than 30 minutes ago or gave nothing,
// else the same slides in a new order. A failed or empty fetch keeps the old slides.
//
// QML (AmbientHost.qml): showing, slides, watch(hostItem), tapped(), and focusReleaseRequested
// when the screensaver comes up, so the focused control gives its focus up.

#include "features/ambient/ambient_controller.h"

#include <QPointF>
#include <QPointer>
#include <QVariantList>
#include <functional>
#include <optional>

class QQuickItem;

namespace vt::ambient {

// The "ambient" state as the host reads it.
struct AmbientSettings {
    bool enabled = true;
    int timeoutMinutes = 5;
    static AmbientSettings read(const QJsonValue& value);
};

class AmbientHostModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool showing READ showing NOTIFY showingChanged)
    Q_PROPERTY(QVariantList slides READ slides NOTIFY slidesChanged)
    Q_PROPERTY(double pointerTravel READ pointerTravel NOTIFY pointerTravelChanged)

  public:
    static constexpr int kCheckMs = 1000;
    static constexpr int kFirstFetchMs = 20000;
    static constexpr qint64 kStaleUs = 30LL * 60 * 1000 * 1000;
    static constexpr double kTravel = 40;
    using Shuffle = std::function<void(QVariantList&)>;

    // The program's: its env's core, clock and controller, watching from construction.
    explicit AmbientHostModel(QObject* parent = nullptr);
    AmbientHostModel(CoreLink& core, InputClock& clock, AmbientController& controller,
                     Shuffle shuffle, QObject* parent = nullptr);
    ~AmbientHostModel() override;

    bool showing() const { return controller_.showing(); }
    QVariantList slides() const { return slides_; }
    double pointerTravel() const { return travel_; }
    AmbientSettings settings() const { return settings_; }
    std::optional<qint64> fetchedAtUs() const { return fetchedAtUs_; }

    // The idle check the timer runs.
    void check();
    // Pointer input in the host's own (logical) coordinates.
    void pointerMoved(QPointF at, bool buttonHeld);
    void pointerPressed();
    void wheeled();
    // A tap on the screensaver's layer.
    Q_INVOKABLE void tapped();
    // Watches the pointer over the window of host, in host's coordinates.
    Q_INVOKABLE void watch(QQuickItem* host);
    // Asks the core for slides.
    Q_INVOKABLE void refresh();

  signals:
    void showingChanged();
    void slidesChanged();
    void pointerTravelChanged();
    void focusReleaseRequested();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void onShowing();

    CoreLink& core_;
    InputClock& clock_;
    AmbientController& controller_;
    Shuffle shuffle_;
    AmbientSettings settings_;
    QVariantList slides_;
    std::optional<qint64> fetchedAtUs_;
    bool fetching_ = false;
    double travel_ = 0;
    std::optional<QPointF> lastPointer_;
    int checkTimer_ = 0;
    int firstFetchTimer_ = 0;
    QPointer<QQuickItem> host_;
    QPointer<QObject> window_;
};

} // namespace vt::ambient
