// The screensaver on the virtual clock with the scripted core: the controller's key handler
// through real key events, the host's idle check, pointer travel and slides, and the
// slideshow's loop with pictures from a local web server.

#include "features/ambient/ambient_controller.h"
#include "features/ambient/ambient_host_model.h"
#include "features/ambient/ambient_slideshow_model.h"
#include "features/collections/collection_route.h"
#include "features/details/details_route.h"
#include "frame/route_kind.h"
#include "testing/input_fakes.h"
#include "testing/signal_tally.h"
#include "vantrel_names.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QJsonArray>
#include <QKeyEvent>
#include <QWindow>
#include <chrono>
#include <gtest/gtest.h>
#include <httplib.h>
#include <random>
#include <set>
#include <thread>

namespace vt::ambient {
namespace {

using input::test::FakeClock;
using input::test::FakeCore;

constexpr qint64 kMinuteMs = 60 * 1000;

// A slide as the core sends it, in JSON. Without a logo the logoUrl key is left out altogether
// rather than set to an empty string.
QJsonObject slide(const QString& n, const QString& logo = {}) {
    QJsonObject s{{"backdropUrl", "http://img/" + n},
                  {"title", "Title " + n},
                  {"genres", QJsonArray{"Drama", "Mystery"}}};
    if (!logo.isEmpty()) s["logoUrl"] = logo;
    return s;
}

// Everything that a key event reaches after the application's filters.
class KeyRecorder : public QObject {
  public:
    QStringList seen;

  protected:
    // Installed on the window, this filter runs after those of the application object, so an event
    // swallowed there leaves no entry. A marked release of the left key is noted as
    // "release-repeat left".
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            auto* key = static_cast<QKeyEvent*>(event);
            seen << QString("%1%2%3")
                        .arg(event->type() == QEvent::KeyPress ? "press" : "release")
                        .arg(key->isAutoRepeat() ? "-repeat" : "")
                        .arg(key->key() == Qt::Key_Left ? " left" : " other");
        }
        // False lets the event go on, so recording changes nothing in its delivery.
        return false;
    }
};

// sendEvent() delivers before it returns, so a test can check the effect on the next line without
// running an event loop.
void sendKey(QWindow& window, QEvent::Type type, int key, bool repeat = false) {
    QKeyEvent event(type, key, Qt::NoModifier, QString(), repeat);
    QCoreApplication::sendEvent(&window, &event);
}

// Follows one key from the press that wakes the screen to its real release. The window's recorder
// must stay empty all that time, and the key must act normally again afterwards.
TEST(AmbientController, TheWakingKeyNeverReachesTheApplication) {
    FakeClock clock;
    AmbientController controller(clock);
    controller.listen(QCoreApplication::instance());
    QWindow window;
    KeyRecorder behind;
    window.installEventFilter(&behind);

    controller.show();
    sendKey(window, QEvent::KeyPress, Qt::Key_Left);
    EXPECT_FALSE(controller.showing());
    EXPECT_TRUE(controller.swallows(Qt::Key_Left));
    // X11's auto-repeat: a release and a press, both marked, then the real release.
    sendKey(window, QEvent::KeyRelease, Qt::Key_Left, true);
    // This press comes when the slideshow is already hidden; it must still be swallowed, since the
    // key has not really been let go.
    sendKey(window, QEvent::KeyPress, Qt::Key_Left, true);
    sendKey(window, QEvent::KeyRelease, Qt::Key_Left);
    EXPECT_TRUE(behind.seen.isEmpty()) << behind.seen.join(", ").toStdString();
    EXPECT_FALSE(controller.swallows(Qt::Key_Left));

    // A fresh press of the same key passes, which shows that the real release ended the
    // swallowing.
    sendKey(window, QEvent::KeyPress, Qt::Key_Left);
    sendKey(window, QEvent::KeyRelease, Qt::Key_Left);
    EXPECT_EQ(behind.seen, QStringList({"press left", "release left"}));
}

TEST(AmbientController, EveryKeyCountsAsInputAndOnlyAPressWakes) {
    FakeClock clock;
    AmbientController controller(clock);
    // Moves the clock off its starting time, so that the check on lastInputUs() cannot pass merely
    // because nothing was recorded.
    clock.advanceMs(5000);
    // The result says whether the key was swallowed: a release while nothing shows is let through,
    // yet it still counts as input.
    EXPECT_FALSE(controller.handleKey(false, Qt::Key_A, false));
    EXPECT_EQ(controller.lastInputUs(), clock.nowUs());

    controller.show();
    EXPECT_FALSE(controller.handleKey(false, Qt::Key_A, false)); // a stray release
    EXPECT_TRUE(controller.showing());
    EXPECT_TRUE(controller.handleKey(true, Qt::Key_A, false));
    EXPECT_FALSE(controller.showing());
    // Another key clears the woke one and acts.
    EXPECT_FALSE(controller.handleKey(true, Qt::Key_B, false));
    EXPECT_FALSE(controller.swallows(Qt::Key_A));
}

// Checks the rule as a plain function of route kind and two mini-player flags, with no controller
// made. In the last two rows a single flag is set, and the expected answer is no in both.
TEST(AmbientController, AllowedOverTheRoutesAndMiniPlayers) {
    struct Case {
        int kind;
        bool pip, livePip, allowed;
    } cases[] = {
        {RouteKind::main, false, false, true},    {RouteKind::details, false, false, true},
        {RouteKind::player, false, false, false}, {RouteKind::live, false, false, false},
        {RouteKind::main, true, false, false},    {RouteKind::collection, false, true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AmbientController::allowedOver(c.kind, c.pip, c.livePip), c.allowed)
            << RouteKind::name(RouteKind::Kind(c.kind)).toStdString();
}

// A host with its clock, core and controller, all under the test's control. The host is declared
// last and so destroyed first, while the objects handed to it still exist.
struct HostRig {
    FakeClock clock;
    FakeCore core;
    AmbientController controller{clock};
    int shuffles = 0;
    std::unique_ptr<AmbientHostModel> host;

    explicit HostRig(QJsonObject settings = {{"enabled", true}, {"timeoutMinutes", 5}}) {
        // Put in place before make(), so the settings are already there when the host is built.
        core.lastValues[names::event::ambient] = settings;
    }
    void make() {
        // Reversing stands in for the random shuffle: the new order can be foretold, and the
        // counter tells how often it was asked for.
        host = std::make_unique<AmbientHostModel>(core, clock, controller, [this](QVariantList& l) {
            ++shuffles;
            std::reverse(l.begin(), l.end());
        });
    }
    // Answers the oldest open call, which must be the one for slides. A failed ASSERT leaves only
    // this helper, not the test that called it.
    void answerSlides(const QJsonValue& slides) {
        ASSERT_FALSE(core.pending.empty());
        auto [name, done] = std::move(core.pending.front());
        // The call leaves the queue before its callback runs, so a call made from inside the
        // callback would not be mixed up with it.
        core.pending.pop_front();
        ASSERT_EQ(name, names::cmd::ambient_slides);
        done(slides);
    }
};

// At 299,999 ms the timeout has not passed; at 300,999 ms it is 999 ms past. The test thus asks
// for a showing within a second, not at the exact millisecond.
TEST(AmbientHost, ShowsWithinASecondOfTheTimeout) {
    HostRig rig;
    rig.make();
    rig.clock.advanceMs(5 * kMinuteMs - 1);
    EXPECT_FALSE(rig.controller.showing());
    rig.clock.advanceMs(1000);
    EXPECT_TRUE(rig.controller.showing());
}

TEST(AmbientHost, InputPutsTheIdleTimeBack) {
    HostRig rig({{"enabled", true}, {"timeoutMinutes", 1}});
    rig.make();
    rig.clock.advanceMs(50'000);
    // The press comes at 50 s, so at 100 s the idle time is only 50 s, although more than the
    // one-minute timeout has gone by since the start. At 111 s it is 61 s, which leaves a second
    // for the idle check to notice.
    rig.host->pointerPressed();
    rig.clock.advanceMs(50'000);
    EXPECT_FALSE(rig.controller.showing());
    rig.clock.advanceMs(11'000);
    EXPECT_TRUE(rig.controller.showing());
}

// Each case is applied while the slideshow shows, so it must first hide it within a second and
// then keep it away for an hour, twelve times the rig's five-minute timeout.
TEST(AmbientHost, BlockedOrDisabledHidesAndNeverShows) {
    struct Case {
        const char* what;
        std::function<void(HostRig&, QObject&)> block;
    } cases[] = {
        {"a player route", [](HostRig& r, QObject&) { r.controller.setAllowed(false); }},
        {"a retro game", [](HostRig& r, QObject&) { r.controller.setBusy(true); }},
        {"the trailer page", [](HostRig& r, QObject& page) { r.controller.holdOff(&page); }},
        {"the setting off",
         [](HostRig& r, QObject&) {
             r.core.emitEvent(names::event::ambient, QJsonObject{{"enabled", false}});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HostRig rig;
        rig.make();
        // Declared after the rig and outside the case's function, so it is alive for all the
        // checks and goes before the controller does.
        QObject page;
        rig.controller.show();
        c.block(rig, page);
        rig.clock.advanceMs(1000);
        EXPECT_FALSE(rig.controller.showing());
        rig.clock.advanceMs(60 * kMinuteMs);
        EXPECT_FALSE(rig.controller.showing());
    }
}

// The hold is tied to the object's life: destroying the page is enough, with no call to release
// it.
TEST(AmbientHost, TheTrailerPageHoldsOffOnlyWhileItLives) {
    HostRig rig;
    rig.make();
    auto page = std::make_unique<QObject>();
    rig.controller.holdOff(page.get());
    rig.clock.advanceMs(10 * kMinuteMs);
    EXPECT_FALSE(rig.controller.showing());
    page.reset();
    EXPECT_FALSE(rig.controller.blocked());
    // Ten idle minutes have already passed, twice the timeout, so one more second is enough. Being
    // held off does not start the idle time again.
    rig.clock.advanceMs(1000);
    EXPECT_TRUE(rig.controller.showing());
}

TEST(AmbientHost, FortyPixelsOfTravelHideIt) {
    HostRig rig;
    rig.make();
    // Sets the point that travel is measured from, before the slideshow shows.
    rig.host->pointerMoved({100, 100}, false);
    rig.controller.show();
    rig.host->pointerMoved({130, 100}, false); // 30 px
    EXPECT_TRUE(rig.controller.showing());
    rig.host->pointerMoved({130, 100}, true); // a drag does not count
    // The marked move covers 100 px without adding to the travel, yet it does move the reference
    // point: the next move is measured from here.
    rig.host->pointerMoved({130, 200}, true);
    EXPECT_TRUE(rig.controller.showing());
    // 30 px and 20 px make 50, past the forty that hide it.
    rig.host->pointerMoved({130, 220}, false); // 20 px more
    EXPECT_FALSE(rig.controller.showing());
    // The count starts again at every showing.
    rig.controller.show();
    EXPECT_EQ(rig.host->pointerTravel(), 0);
    // Another 30 px. Had the earlier travel been kept, this would have hidden the slideshow at
    // once.
    rig.host->pointerMoved({130, 250}, false);
    EXPECT_TRUE(rig.controller.showing());
    // A tap hides it whatever the travel so far.
    rig.host->tapped();
    EXPECT_FALSE(rig.controller.showing());
}

// Nothing is shown here, so the call counted is the host's early fetch. The advance of a single
// millisecond pins it to 20,000 ms exactly; with the setting off no call is made.
TEST(AmbientHost, FirstFetchAfterTwentySecondsOnlyWhenEnabled) {
    for (bool enabled : {true, false}) {
        HostRig rig({{"enabled", enabled}});
        rig.make();
        rig.clock.advanceMs(19'999);
        EXPECT_EQ(rig.core.callsOf(names::cmd::ambient_slides), 0);
        rig.clock.advanceMs(1);
        EXPECT_EQ(rig.core.callsOf(names::cmd::ambient_slides), enabled ? 1 : 0);
    }
}

TEST(AmbientHost, SlidesAreReusedWithinHalfAnHourAndFetchedAfter) {
    HostRig rig({{"enabled", true}, {"timeoutMinutes", 120}}); // shown only by the test
    rig.make();
    rig.clock.advanceMs(20'000);
    // The 7 is not an object and must be dropped, which leaves two slides.
    rig.answerSlides(QJsonArray{slide("a"), slide("b"), 7});
    ASSERT_EQ(rig.host->slides().size(), 2);

    // The slides have only just arrived, so this showing reuses them and merely shuffles: the
    // reversal turns a, b into b, a, and b comes first.
    rig.controller.show();
    EXPECT_EQ(rig.core.callsOf(names::cmd::ambient_slides), 1);
    EXPECT_EQ(rig.shuffles, 1);
    EXPECT_EQ(rig.host->slides().first().toMap().value("title"), "Title b");
    rig.controller.dismiss();

    // One millisecond past the half hour makes the slides too old, and the showing asks for new
    // ones.
    rig.clock.advanceMs(30 * kMinuteMs + 1);
    rig.controller.show();
    EXPECT_EQ(rig.core.callsOf(names::cmd::ambient_slides), 2);
    // A failure and an empty answer both keep the slides.
    rig.core.pending.front().second(tl::unexpected(QString("No add-ons answered.")));
    rig.core.pending.pop_front();
    EXPECT_EQ(rig.host->slides().size(), 2);
    rig.controller.dismiss();
    rig.controller.show(); // the failed fetch still counts as recent
    EXPECT_EQ(rig.core.callsOf(names::cmd::ambient_slides), 2);
}

// Recent slides are reused only if there are some. Here the answer is empty, so the second showing
// asks again although no time has passed since the first fetch.
TEST(AmbientHost, NoSlidesFetchesOnEveryShowing) {
    HostRig rig;
    rig.make();
    rig.controller.show();
    rig.answerSlides(QJsonArray());
    rig.controller.dismiss();
    rig.controller.show();
    EXPECT_EQ(rig.core.callsOf(names::cmd::ambient_slides), 2);
}

// Pictures from a local web server: every path answers a PNG but /broken/..., which fails.
class PictureServer {
  public:
    PictureServer() {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        png_ = buffer.data().toStdString();
        // Registered before the route for every path, because the server takes the first route
        // that matches; the other way round the broken pictures would be served as good ones.
        server_.Get(R"(/broken/.*)",
                    [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
        server_.Get(R"(/.*)", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(png_, "image/png");
        });
        // Binding to any free port comes before the thread starts, so port_ is known by the time
        // url() or preload() reads it.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // The constructor returns only once the server runs, so a test may load pictures straight
        // away.
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~PictureServer() {
        server_.stop();
        // stop() makes the listening call return, and the join then waits for the thread.
        // Destroying a thread that is still joinable would end the program.
        thread_.join();
    }
    QString url(const QString& path) const {
        return QString("http://127.0.0.1:%1/%2").arg(port_).arg(path);
    }
    // Fetches and decodes the picture, as the program's image cache does.
    AmbientSlideshowModel::Preload preload() {
        // The request blocks and done is called before the function returns, so a whole chain of
        // loads runs inside start() or advanceMs(). The function holds this server's address, so
        // the server must outlive the slideshow; the tests declare it first.
        return [this](const QString& url, std::function<void(bool)> done) {
            ++loads;
            httplib::Client client("127.0.0.1", port_);
            const std::string path = QUrl(url).path().toStdString();
            auto res = client.Get(path);
            QImage image;
            done(res && res->status == 200 &&
                 image.loadFromData(QByteArray::fromStdString(res->body)));
        };
    }
    // Counts requests, failed ones included, so a test can tell a picture that failed from one
    // that was not asked for.
    int loads = 0;

  private:
    httplib::Server server_;
    std::thread thread_;
    std::string png_;
    int port_ = 0;
};

// The model's own form of a slide, with genres as a string list. With logoBroken the logo's path
// begins with broken/ and gets a 404, while the backdrop still loads; without logo the flag has no
// effect.
QVariantMap pictureSlide(const PictureServer& server, const QString& n, bool logo = false,
                         bool logoBroken = false) {
    QVariantMap s{{"backdropUrl", server.url(n + ".png")},
                  {"title", "Title " + n},
                  {"genres", QStringList{"Drama", "Mystery", "Crime"}}};
    if (logo) s["logoUrl"] = server.url((logoBroken ? "broken/" : "") + n + "-logo.png");
    return s;
}

TEST(AmbientSlideshow, SevenSlidesNeverRepeatAMotionAndNeverStartWithTheFirst) {
    PictureServer server;
    FakeClock clock;
    // A fixed seed gives the same draws in every run.
    std::mt19937 random(7);
    AmbientSlideshowModel show(clock, server.preload(), [&random](int n) {
        return std::uniform_int_distribution<int>(0, n - 1)(random);
    });
    QVariantList slides;
    for (int i = 0; i < 7; ++i)
        slides << pictureSlide(server, QString::number(i));
    show.setSlides(slides);
    std::vector<int> motions;
    QObject::connect(&show, &AmbientSlideshowModel::slideChanged,
                     [&] { motions.push_back(show.motion()); });
    // The preload answers at once, so the first slideChanged comes inside start(); the connection
    // above has to be made before it.
    show.start();
    // Six slide lengths after the first slide make seven in all. Each step sets the timer for the
    // next, so the fake clock must also fire timers that are set during the advance.
    clock.advanceMs(6LL * AmbientSlideshowModel::kSlideMs);
    ASSERT_EQ(motions.size(), 7u);
    EXPECT_NE(motions.front(), 0);
    for (std::size_t i = 1; i < motions.size(); ++i)
        EXPECT_NE(motions[i], motions[i - 1]) << "slide " << i;
}

// The picks run 0 to 5 and round again. From motion 0 they give 1, 2, 3, 4, 5 and 6, and the
// seventh draw, pick 0 of the six below 6, gives 0. Twenty-one slides therefore cover the table
// with room to spare.
TEST(AmbientSlideshow, EveryMotionOfTheTableCanBeDrawn) {
    FakeClock clock;
    int next = 0;
    std::set<int> seen;
    AmbientSlideshowModel show(
        clock, [](const QString&, std::function<void(bool)> done) { done(true); },
        [&next](int n) { return next++ % n; });
    show.setSlides({QVariantMap{{"backdropUrl", "x"}}});
    QObject::connect(&show, &AmbientSlideshowModel::slideChanged,
                     [&] { seen.insert(show.motion()); });
    show.start();
    clock.advanceMs(20LL * AmbientSlideshowModel::kSlideMs);
    EXPECT_EQ(seen.size(), kMotions.size());
}

// Every slide starts with slideChanged, even one the list repeats (the screen restarts its
// timeline on it); ready comes once, with the first; the same list again is no news.
TEST(AmbientSlideshow, EachPartNotifiesOnlyWhenItChanged) {
    FakeClock clock;
    bool loads = true;
    AmbientSlideshowModel show(
        clock, [&loads](const QString&, std::function<void(bool)> done) { done(loads); },
        [](int) { return 0; });
    const QVariantList one{QVariantMap{{"backdropUrl", "x"}, {"title", "One"}}};
    const QStringList parts{"slidesChanged", "readyChanged", "slideChanged"};
    struct Step {
        const char* name;
        std::function<void()> run;
        QStringList fired;
    };
    // The steps build on one another: each begins with the model and clock as the step before left
    // them, so their order matters.
    const Step steps[] = {
        {"the list", [&] { show.setSlides(one); }, {"slidesChanged"}},
        {"the same list", [&] { show.setSlides(one); }, {}},
        {"the first slide", [&] { show.start(); }, {"readyChanged", "slideChanged"}},
        {"within it", [&] { clock.advanceMs(AmbientSlideshowModel::kSlideMs - 1); }, {}},
        {"the slide again", [&] { clock.advanceMs(1); }, {"slideChanged"}},
        {"a slide that fails to load",
         [&] {
             // Loading fails from the next step on, which comes at the end of this advance. In a
             // list of one that is a whole round, so the loop goes into its long pause without a
             // signal.
             loads = false;
             clock.advanceMs(AmbientSlideshowModel::kSlideMs);
         },
         {}},
    };
    for (const Step& s : steps)
        EXPECT_EQ(vt::test::fired(show, parts, s.run), s.fired) << s.name;
    EXPECT_TRUE(show.ready()) << "a failed slide leaves the last one up";
}

// Covers a logo that loads, a slide without one and a logo that fails. All three slides must still
// appear, since only the backdrop decides whether a slide is shown.
TEST(AmbientSlideshow, TheLogoOrElseTheTitleAndTheGenres) {
    PictureServer server;
    FakeClock clock;
    AmbientSlideshowModel show(clock, server.preload(), [](int) { return 0; });
    show.setSlides({pictureSlide(server, "a", true), pictureSlide(server, "b"),
                    pictureSlide(server, "c", true, true)});
    QStringList logos;
    QObject::connect(&show, &AmbientSlideshowModel::slideChanged, [&] { logos << show.logoUrl(); });
    show.start();
    clock.advanceMs(2LL * AmbientSlideshowModel::kSlideMs);
    ASSERT_EQ(logos.size(), 3);
    EXPECT_EQ(logos[0], server.url("a-logo.png"));
    EXPECT_EQ(logos[1], "");
    EXPECT_EQ(logos[2], ""); // the logo failed: the title stands in
    EXPECT_EQ(show.title(), "Title c");
    EXPECT_EQ(show.genres(), QString::fromUtf8("Drama  \u2022  Mystery  \u2022  Crime"));
}

// Both failures happen inside start(): the slide without a backdrop fails with no request, the
// broken one after one request, and two failures in a list of two make a whole round.
TEST(AmbientSlideshow, FailedPicturesAreSkippedAndAWholeRoundWaitsFifteenSeconds) {
    PictureServer server;
    FakeClock clock;
    AmbientSlideshowModel show(clock, server.preload(), [](int) { return 0; });
    QVariantMap noBackdrop{{"title", "None"}};
    QVariantMap broken{{"backdropUrl", server.url("broken/x.png")}};
    show.setSlides({noBackdrop, broken});
    int shown = 0;
    QObject::connect(&show, &AmbientSlideshowModel::slideChanged, [&] { ++shown; });
    show.start();
    EXPECT_EQ(server.loads, 1); // the slide without a backdrop is not asked for
    clock.advanceMs(AmbientSlideshowModel::kRoundPauseMs - 1);
    EXPECT_EQ(server.loads, 1);
    // Slides that arrive meanwhile are read at the next step.
    show.setSlides({broken, pictureSlide(server, "good")});
    // The index stands at 2, so the new list of two is read from entry 0: the broken slide fails
    // first, one failure of two, and the loop moves straight on to the good one.
    clock.advanceMs(1);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(show.title(), "Title good");
}

TEST(AmbientSlideshow, NoSlidesLooksAgainEveryHalfSecondAndStopsWhenGone) {
    FakeClock clock;
    int loads = 0;
    // Held by pointer so that the test can destroy the model while the clock lives on.
    auto show = std::make_unique<AmbientSlideshowModel>(
        clock,
        [&loads](const QString&, std::function<void(bool)> done) {
            ++loads;
            done(true);
        },
        [](int) { return 0; });
    show->start();
    clock.advanceMs(499);
    // Setting slides does not wake the loop: no load follows until the half-second wait has run
    // out.
    show->setSlides({QVariantMap{{"backdropUrl", "x"}}});
    EXPECT_EQ(loads, 0);
    clock.advanceMs(1);
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(show->ready());
    // A slide is playing and its timer is pending. The destructor must cancel it, as its callback
    // would use the destroyed model; 60 s is well beyond the 13,250 ms at which it was due.
    show.reset();
    clock.advanceMs(60'000); // no timer of the gone slideshow fires
    EXPECT_EQ(loads, 1);
}

TEST(AmbientSlideshow, TheTimelineAndItsCurves) {
    FakeClock clock;
    AmbientSlideshowModel show(
        clock, [](const QString&, std::function<void(bool)> done) { done(true); },
        [](int) { return 4; }); // entry 6 of the table: zoom in, drifts left and up
    show.setSlides({QVariantMap{{"backdropUrl", "x"}}});
    show.start();
    // The last motion counts as 0, so the choice is among 1 to 6, and index 4 of those is 5. The
    // expected scales and offsets below depend on it.
    ASSERT_EQ(show.motion(), 5);
    using M = AmbientSlideshowModel;
    // The rows take the borders and middles of the parts: 450 is half of the 900 ms fade, 1400 is
    // 250 ms into the title's 500, and 1650 is 150 ms into the genres' 450, which begin at 1500.
    // On the way out, 11775 is half of the genres' 250 ms and 12600 half of the backdrop's 700.
    struct Case {
        double ms, backdrop, title, genres;
    } cases[] = {
        {0, 0, 0, 0},
        {450, M::fadeCurve(0.5), 0, 0},
        {900, 1, 0, 0},
        {1150, 1, 0, 0},
        {1400, 1, M::easeOutCurve(0.5), 0},
        {1650, 1, 1, M::easeOutCurve(150.0 / 450)},
        {1950, 1, 1, 1},
        {11650, 1, 1, 1},
        {11775, 1, 1, M::fadeCurve(0.5)},
        {11900, 1, 1, 0},
        {12250, 1, 0, 0},
        {12600, M::fadeCurve(0.5), 0, 0},
        {12950, 0, 0, 0},
        {13250, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_NEAR(show.backdropAt(c.ms), c.backdrop, 1e-6);
        EXPECT_NEAR(show.titleAt(c.ms), c.title, 1e-6);
        EXPECT_NEAR(show.genresAt(c.ms), c.genres, 1e-6);
    }
    // The two curves at their midpoints: a slow start for the fades, a fast one for the
    // ease-out.
    EXPECT_NEAR(M::fadeCurve(0.5), 0.77, 0.03);
    EXPECT_NEAR(M::easeOutCurve(0.5), 0.69, 0.03);
    EXPECT_LT(M::fadeCurve(0.1), M::easeOutCurve(0.1));
    // The motion: scaled 1.02 → 1.08 and shifted 0 → −0.025, 0 → −0.02 over 12,950 ms.
    EXPECT_DOUBLE_EQ(show.scaleAt(0), 1.02);
    // Half the motion's time gives half its change: 1.02 + 0.06 / 2 = 1.05.
    EXPECT_DOUBLE_EQ(show.scaleAt(12950 / 2.0), 1.05);
    EXPECT_DOUBLE_EQ(show.xAt(12950), -0.025);
    // A time past the motion's end gives its end value, as the progress stops at 1.
    EXPECT_DOUBLE_EQ(show.yAt(20000), -0.02);
    // The next slide comes after 300 ms of black.
    int changed = 0;
    // Connected after the first slide has started, so that one is not counted. The clock still
    // stands where start() left it, since the levels above were asked for by time and not by
    // moving it.
    QObject::connect(&show, &M::slideChanged, [&] { ++changed; });
    clock.advanceMs(M::kSlideMs - 1);
    EXPECT_EQ(changed, 0);
    clock.advanceMs(1);
    EXPECT_EQ(changed, 1);
}

} // namespace
} // namespace vt::ambient
