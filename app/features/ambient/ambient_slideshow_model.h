#pragma once
// AmbientSlideshowModel: the slideshow's loop and timeline. It takes the slides one after the
// other (the list is read afresh for every slide), preloads each backdrop and logo, and gives
// every slide that loaded one pan-and-zoom motion, drawn at random among the six others than
// the last (so the first slide never uses the first). A slide then plays for 13,250 ms: the
// motion over 12,950 ms with the backdrop fading in over 900 ms; 250 ms later the title, and
// 350 ms after it the genres; 10 s after the title is in, the genres, the title and the
// backdrop fade out in turn, and 300 ms of black follow. Slides that fail to load are passed
// over; after a whole round of failures the loop waits 15 s. With no slides it looks again
// every 500 ms. The loop runs from start() until the model goes.
//
// QML (AmbientSlideshow.qml) runs one linear animation of the slide's time (slideMs long) from
// 0 on every slideChanged and draws with the levels at that time: backdropAt, titleAt,
// genresAt (0..1, on the two cubic curves) and scaleAt, xAt, yAt (the motion). slideChanged
// is a slide starting: it comes once a slide, its motion always another than the last, even
// when the list repeats one slide; readyChanged comes once, with the first.

#include "frame/feature_env.h"

#include <QEasingCurve>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <array>
#include <functional>

namespace vt::ambient {

// One pan and zoom of a backdrop; offsets are fractions of the screen's width and height,
// positive to the right and downwards.
struct Motion {
    double startScale, endScale;
    double startX, endX;
    double startY, endY;
};

inline constexpr std::array<Motion, 7> kMotions{{
    {1.0, 1.06, 0, 0, 0, 0},           // slow zoom in
    {1.07, 1.01, 0, 0, 0, 0},          // slow zoom out
    {1.06, 1.06, -0.025, 0.025, 0, 0}, // drifts right
    {1.06, 1.06, 0.025, -0.025, 0, 0}, // drifts left
    {1.06, 1.06, 0, 0, 0.02, -0.02},   // drifts up
    {1.02, 1.08, 0, -0.025, 0, -0.02}, // zoom in, drifts left and up
    {1.02, 1.08, 0, 0.025, 0, 0.02},   // zoom in, drifts right and down
}};

// The genres' separator: two spaces, a bullet, two spaces.
inline constexpr const char* kGenreSeparator = "  \u2022  ";

class AmbientSlideshowModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList slides READ slides WRITE setSlides NOTIFY slidesChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(QString backdropUrl READ backdropUrl NOTIFY slideChanged)
    // Empty when the slide has no logo or it failed to load: the title shows instead.
    Q_PROPERTY(QString logoUrl READ logoUrl NOTIFY slideChanged)
    Q_PROPERTY(QString title READ title NOTIFY slideChanged)
    Q_PROPERTY(QString genres READ genres NOTIFY slideChanged)
    Q_PROPERTY(int motion READ motion NOTIFY slideChanged)
    Q_PROPERTY(int slideMs READ slideMs CONSTANT)

  public:
    static constexpr int kFadeInMs = 900;
    static constexpr int kTitleDelayMs = 250;
    static constexpr int kTitleInMs = 500;
    static constexpr int kGenresDelayMs = 350;
    static constexpr int kGenresInMs = 450;
    static constexpr int kHoldMs = 10000;
    static constexpr int kGenresOutMs = 250;
    static constexpr int kTitleOutMs = 350;
    static constexpr int kBackdropOutMs = 700;
    static constexpr int kMotionMs = 12950;
    static constexpr int kBlackMs = 300;
    static constexpr int kEmptyWaitMs = 500;
    static constexpr int kRoundPauseMs = 15000;
    // When the slide's parts start, from the moment it becomes current.
    static constexpr int kTitleInAt = kFadeInMs + kTitleDelayMs;
    static constexpr int kGenresInAt = kTitleInAt + kGenresDelayMs;
    static constexpr int kGenresOutAt = kTitleInAt + kTitleInMs + kHoldMs;
    static constexpr int kTitleOutAt = kGenresOutAt + kGenresOutMs;
    static constexpr int kBackdropOutAt = kTitleOutAt + kTitleOutMs;
    static constexpr int kSlideMs = kBackdropOutAt + kBackdropOutMs + kBlackMs;

    // Loads a picture by address and says whether it can be shown.
    using Preload = std::function<void(const QString& url, std::function<void(bool)> done)>;
    // An index below n.
    using Pick = std::function<int(int n)>;

    // The program's: pictures through the core's image cache.
    explicit AmbientSlideshowModel(QObject* parent = nullptr);
    AmbientSlideshowModel(InputClock& clock, Preload preload, Pick pick, QObject* parent = nullptr);
    ~AmbientSlideshowModel() override;

    QVariantList slides() const { return slides_; }
    void setSlides(const QVariantList& slides);
    bool ready() const { return ready_; }
    QString backdropUrl() const { return backdrop_; }
    QString logoUrl() const { return logo_; }
    QString title() const { return title_; }
    QString genres() const { return genres_; }
    int motion() const { return motion_; }
    int slideMs() const { return kSlideMs; }

    // Starts the loop (once).
    Q_INVOKABLE void start();
    void stop();

    // The levels at a time of the current slide, in milliseconds from its start.
    Q_INVOKABLE double backdropAt(double ms) const;
    Q_INVOKABLE double titleAt(double ms) const;
    Q_INVOKABLE double genresAt(double ms) const;
    // The motion's progress, 0..1.
    Q_INVOKABLE double motionAt(double ms) const;
    Q_INVOKABLE double scaleAt(double ms) const;
    Q_INVOKABLE double xAt(double ms) const;
    Q_INVOKABLE double yAt(double ms) const;

    // The two curves: (0.4, 0) (0.2, 1) for the backdrop and the fade-outs, (0, 0) (0.58, 1)
    // for the fade-ins of title and genres.
    static double fadeCurve(double t);
    static double easeOutCurve(double t);

  signals:
    void slidesChanged();
    void slideChanged();
    void readyChanged();

  private:
    void step();
    void wait(int ms);
    void loaded(const QVariantMap& slide, bool backdropOk, bool logoOk);
    void failed();

    InputClock& clock_;
    Preload preload_;
    Pick pick_;
    QVariantList slides_;
    bool running_ = false;
    int timer_ = 0;
    int index_ = 0;
    int failures_ = 0;
    bool ready_ = false;
    int motion_ = 0;
    QString backdrop_, logo_, title_, genres_;
};

} // namespace vt::ambient
