// The hover preview on the virtual clock with the scripted core, over real Qt Quick items:
// the 1,200 ms timer, the side, one lookup per title, the facts, and the trailer's web view
// with its poll, driven through a scripted view.

#include "features/collections/collection_route.h"
#include "features/details/details_route.h"
#include "features/preview/hover_preview.h"
#include "state/records/title.h"
#include "testing/feature_fakes.h"
#include "testing/input_fakes.h"
#include "vantrel_names.h"

#include <QJSEngine>
#include <QJSValue>
#include <QJsonArray>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

namespace vt::preview {
namespace {

using input::test::FakeClock;
using input::test::FakeCore;

// Drives HoverPreview against fakes: a test activates poster items, advances the clock, answers
// the lookup by hand, then reads the card, the trailer id and the note. Rig owns the fakes and the
// preview, and TrailerRig takes it on to a loaded trailer. The order matters: no lookup is pending
// until a card has rested for 1,200 ms, and no web view exists until that lookup brought a
// trailer. The rig and the scripted view share their lists through shared pointers, so a test can
// script answers and read loads although the preview owns the view.
class PreviewNav final : public test::QuietNav {
  public:
    RouteKind::Kind topKind() const override { return top; }
    void followCurrentTab(QObject*, std::function<void(AppTab::Tab)> onChange) override {
        changed.push_back(std::move(onChange));
    }
    // The route stack or the tab changed.
    void navigate(RouteKind::Kind kind) {
        // Set before the callbacks run, so that one asking topKind() already gets the new route.
        top = kind;
        for (auto& f : changed)
            f(AppTab::home);
    }
    RouteKind::Kind top = RouteKind::main;
    std::vector<std::function<void(AppTab::Tab)>> changed;
};

class SettingsHost final : public FeatureHost {
  public:
    // A key that was not set gives an undefined value, so the preview falls back to its own
    // default: a bare Rig opens previews but makes no web view.
    QJsonValue setting(const QString& key) const override { return settings.value(key); }
    QJsonObject settings;
};

// A web view whose page answers the poll as scripted.
class ScriptedView final : public TrailerView {
  public:
    explicit ScriptedView(bool startsOk) : startsOk_(startsOk) {}
    // Answers before start() returns, so the whole chain from the lookup to the first load runs
    // inside one call and needs no event loop.
    void start(Done done) override { done(startsOk_); }
    // Stored through the shared pointer, so the rig can fire it later as if the page process had
    // ended.
    void onLost(std::function<void()> lost) override { *this->lost = std::move(lost); }
    void load(const QString& url, Done done) override {
        loads->push_back(url);
        done(true);
    }
    // Each poll uses up one answer from the front. With none left it says "wait", so a test
    // without a script polls until the tick limit.
    void run(const QString& script, Answer done) override {
        ++*runs;
        EXPECT_TRUE(script.contains(".ytp-error"));
        done(answers->empty() ? QString("wait") : answers->front());
        if (!answers->empty()) answers->erase(answers->begin());
    }
    // These are shared because the preview owns the view and drops it after a failed start; the
    // rig's copies stay valid either way.
    std::shared_ptr<QStringList> loads = std::make_shared<QStringList>();
    std::shared_ptr<QStringList> answers = std::make_shared<QStringList>();
    std::shared_ptr<int> runs = std::make_shared<int>(0);
    std::shared_ptr<std::function<void()>> lost = std::make_shared<std::function<void()>>();

  private:
    bool startsOk_;
};

// Has four genres, so that a test can see the fourth dropped, and no runtime, background or
// trailers, so that those can only come from the lookup's answer.
QJsonObject title(const QString& id, const QString& name) {
    return {{"id", id},
            {"type", "movie"},
            {"name", name},
            {"poster", "http://img/poster"},
            {"releaseInfo", "1999"},
            {"imdbRating", "8.1"},
            {"genres", QJsonArray{"Drama", "Crime", "Mystery", "War"}}};
}

// Members are destroyed in reverse order, so the preview, declared last, goes before the layer,
// the window, the env and the fakes it refers to.
struct Rig {
    FakeClock clock;
    FakeCore core;
    PreviewNav nav;
    SettingsHost host;
    FeatureShared shared;
    FeatureEnv env{core, clock, nav, host, nullptr, [] { return QDateTime(); }, shared};
    int viewsMade = 0;
    // Null until the first view is made, as are runs and lost, so a test may read them only after
    // a trailer was started. The answers exist from the beginning and are handed to the view.
    std::shared_ptr<QStringList> loads;
    std::shared_ptr<QStringList> answers = std::make_shared<QStringList>();
    std::shared_ptr<int> runs;
    std::shared_ptr<std::function<void()>> lost;
    // Read when the view is made, so a test must change it before the first trailer.
    bool viewStarts = true;
    QQuickWindow window;
    QQuickItem layer;
    std::unique_ptr<HoverPreview> preview;

    Rig() {
        window.resize(1280, 720);
        layer.setParentItem(window.contentItem());
        // The side depends on this width: 60 % of 1280 is 768.
        layer.setSize({1280, 720});
        preview = std::make_unique<HoverPreview>(
            env,
            [this](QQuickItem*) {
                ++viewsMade;
                auto view = std::make_unique<ScriptedView>(viewStarts);
                loads = view->loads;
                runs = view->runs;
                lost = view->lost;
                view->answers = answers;
                return view;
            },
            "http://127.0.0.1:9");
        preview->setLayer(&layer);
    }
    // A poster card of 124 × 186 at x in the layer.
    std::unique_ptr<QQuickItem> card(double x, double width = 124) {
        auto item = std::make_unique<QQuickItem>();
        item->setParentItem(&layer);
        item->setPosition({x, 200});
        item->setSize({width, width * 1.5});
        return item;
    }
    // The null anchor makes the card itself the anchor, so the preview's place follows from the
    // card's own position and width.
    void activate(QQuickItem* card, const QJsonObject& item, bool on = true) {
        preview->active(card, nullptr, QVariant::fromValue(MetaPreview(item)), on);
    }
    // Answers the oldest pending call, which must be a lookup. A failed ASSERT here leaves only
    // this helper, and the test itself goes on.
    void answerMeta(const QJsonValue& meta) {
        ASSERT_FALSE(core.pending.empty());
        auto [name, done] = std::move(core.pending.front());
        // Taken off the queue before the callback runs, so a call that the callback makes can't be
        // mistaken for this one.
        core.pending.pop_front();
        ASSERT_EQ(name, names::cmd::meta_find);
        done(meta);
    }
};

TEST(HoverPreview, OpensAfterTwelveHundredMillisecondsAndAMoveStartsAgain) {
    Rig rig;
    auto a = rig.card(100);
    auto b = rig.card(260);
    rig.activate(a.get(), title("tt1", "One"));
    rig.clock.advanceMs(1199);
    EXPECT_FALSE(rig.preview->shown());
    rig.activate(a.get(), title("tt1", "One"), false);
    rig.activate(b.get(), title("tt2", "Two"));
    // The wait is counted afresh for the second card: it became active at 1,199 ms, so at 2,398 ms
    // it still lacks one, and it opens at 2,399 ms.
    rig.clock.advanceMs(1199);
    EXPECT_FALSE(rig.preview->shown());
    rig.clock.advanceMs(1);
    ASSERT_TRUE(rig.preview->shown());
    EXPECT_EQ(rig.preview->card().value("name"), "Two");
    // Another card's activity takes it away and waits again.
    rig.activate(a.get(), title("tt1", "One"));
    EXPECT_FALSE(rig.preview->shown());
    rig.activate(a.get(), title("tt1", "One"), false);
    rig.clock.advanceMs(5000); // the card went inactive first: nothing opens
    EXPECT_FALSE(rig.preview->shown());
}

// To the right, x is the card's x plus its width plus the gap of 14. To the left it is the card's
// x less 414, the preview's width of 400 and the gap, so a card at 769 gives 355.
TEST(HoverPreview, TheSideFollowsTheCardsPlace) {
    struct Case {
        double x, width;
        bool left;
        double previewX;
    } cases[] = {
        {100, 124, false, 100 + 124 + 14},
        {768, 124, false, 768 + 124 + 14}, // exactly 60 %: still to the right
        {769, 124, true, 769 - 414},
        {1100, 160, true, 1100 - 414},
        {1100, 0, false, 1100 + 124 + 14}, // not laid out: to the right, 124 wide
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        // A new rig for each case, so no shown card or kept lookup carries over.
        Rig rig;
        auto card = rig.card(c.x, c.width);
        rig.activate(card.get(), title("tt1", "One"));
        rig.clock.advanceMs(1200);
        ASSERT_TRUE(rig.preview->shown());
        EXPECT_EQ(rig.preview->card().value("opensLeft").toBool(), c.left);
        EXPECT_DOUBLE_EQ(rig.preview->card().value("x").toDouble(), c.previewX);
    }
}

TEST(HoverPreview, OneLookupPerTitleAndTheFullTitleOnceItCame) {
    Rig rig;
    auto card = rig.card(100);
    rig.activate(card.get(), title("tt1", "One"));
    rig.clock.advanceMs(1200);
    // Before the answer the facts come from the poster's own title: no runtime yet, and "War", the
    // fourth genre, is left out.
    EXPECT_EQ(rig.preview->card().value("facts"),
              QString::fromUtf8("1999  \u00b7  \u2605 8.1  \u00b7  Drama  \u00b7  Crime  \u00b7  "
                                "Mystery"));
    QJsonObject meta = title("tt1", "One (full)");
    meta["runtime"] = "2h 10min";
    meta["description"] = "<b>Bold</b> claims.";
    meta["background"] = "http://img/wide";
    rig.answerMeta(meta);
    EXPECT_EQ(rig.preview->card().value("name"), "One (full)");
    EXPECT_EQ(rig.preview->card().value("picture"), "http://img/wide");
    // The runtime goes between the rating and the genres, not at the end.
    EXPECT_TRUE(rig.preview->card().value("facts").toString().contains(
        QString::fromUtf8("\u2605 8.1  \u00b7  2h 10min  \u00b7  Drama")));

    // Three more rests on the same title. Each opens the preview again, yet the count of lookups
    // stays at one and the name is the full one straight away, from the kept answer.
    for (int i = 0; i < 3; ++i) {
        rig.activate(card.get(), title("tt1", "One"), false);
        rig.activate(card.get(), title("tt1", "One"));
        rig.clock.advanceMs(1200);
    }
    EXPECT_EQ(rig.core.callsOf(names::cmd::meta_find), 1);
    EXPECT_EQ(rig.preview->card().value("name"), "One (full)");
}

TEST(HoverPreview, ATitleFromAScriptIsLookedUpByItsId) {
    Rig rig;
    QJSEngine engine;
    auto card = rig.card(100);
    // A variant that holds a script value and not a MetaPreview, the form in which a plain
    // JavaScript object reaches active().
    const QJSValue item = engine.toScriptValue(title("tt7", "Seven").toVariantMap());
    rig.preview->active(card.get(), nullptr, QVariant::fromValue(item), true);
    rig.clock.advanceMs(1200);
    ASSERT_EQ(rig.core.calls.size(), 1u);
    EXPECT_EQ(rig.core.calls[0].args, (QJsonObject{{"type", "movie"}, {"id", "tt7"}}));
    EXPECT_EQ(rig.preview->card().value("name"), "Seven");
}

// Covers both ways to find nothing: an error, and a successful answer that is null. Either is
// kept, so the second rest must not ask again.
TEST(HoverPreview, AFailedLookupIsKeptAndShowsThePostersOwnTitle) {
    for (const tl::expected<QJsonValue, QString>& answer :
         {tl::expected<QJsonValue, QString>(tl::unexpected(QString("No add-on answered."))),
          tl::expected<QJsonValue, QString>(QJsonValue())}) {
        Rig rig;
        // With trailers on, the count of zero views below shows that a title without an answer
        // starts none, and not merely that the setting was off.
        rig.host.settings["hoverTrailers"] = true;
        auto card = rig.card(100);
        rig.activate(card.get(), title("tt1", "One"));
        rig.clock.advanceMs(1200);
        // Done by hand because answerMeta() takes only a JSON value and can't pass on an error.
        auto [name, done] = std::move(rig.core.pending.front());
        rig.core.pending.pop_front();
        done(answer);
        EXPECT_EQ(rig.preview->card().value("name"), "One");
        EXPECT_EQ(rig.viewsMade, 0);
        rig.activate(card.get(), title("tt1", "One"), false);
        rig.activate(card.get(), title("tt1", "One"));
        rig.clock.advanceMs(1200);
        EXPECT_EQ(rig.core.callsOf(names::cmd::meta_find), 1);
    }
}

TEST(HoverPreview, NothingOutsideTheMainScreenAndCollectionsOrWithTheSettingOff) {
    struct Case {
        const char* what;
        RouteKind::Kind top;
        bool setting, shows;
    } cases[] = {
        {"main", RouteKind::main, true, true},
        {"collection", RouteKind::collection, true, true},
        {"title page", RouteKind::details, true, false},
        {"player", RouteKind::player, true, false},
        {"setting off", RouteKind::main, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.nav.top = c.top;
        rig.host.settings["hoverPreviews"] = c.setting;
        auto card = rig.card(100);
        rig.activate(card.get(), title("tt1", "One"));
        // Far past the 1,200 ms, so a preview that stays away was held back and is not just late.
        rig.clock.advanceMs(5000);
        EXPECT_EQ(rig.preview->shown(), c.shows);
    }
}

TEST(HoverPreview, NavigationAndTheCardGoingHideIt) {
    Rig rig;
    auto card = rig.card(100);
    rig.activate(card.get(), title("tt1", "One"));
    rig.clock.advanceMs(1200);
    ASSERT_TRUE(rig.preview->shown());
    rig.nav.navigate(RouteKind::details);
    EXPECT_FALSE(rig.preview->shown());

    rig.nav.navigate(RouteKind::main);
    // The card never reported itself inactive, so this also shows that a hide by navigation leaves
    // the same card free to open again.
    rig.activate(card.get(), title("tt1", "One"));
    rig.clock.advanceMs(1200);
    ASSERT_TRUE(rig.preview->shown());
    rig.preview->gone(card.get());
    EXPECT_FALSE(rig.preview->shown());
    // A card that goes while it waits never opens.
    auto other = rig.card(300);
    rig.activate(other.get(), title("tt2", "Two"));
    // Deleted without a call of gone(). The preview holds the waiting card in a QPointer, which Qt
    // clears when the item is destroyed.
    other.reset();
    rig.clock.advanceMs(2000);
    EXPECT_FALSE(rig.preview->shown());
}

TEST(HoverPreview, NoWebViewWhileTrailersAreOff) {
    Rig rig;
    auto card = rig.card(100);
    rig.activate(card.get(), title("tt1", "One"));
    rig.clock.advanceMs(1200);
    QJsonObject meta = title("tt1", "One");
    meta["trailers"] = QJsonArray{"dQw4w9WgXcQ"};
    rig.answerMeta(meta);
    // Longer than a whole poll, which is 16 ticks of 500 ms or 8 s.
    rig.clock.advanceMs(10'000);
    EXPECT_EQ(rig.viewsMade, 0);
    EXPECT_FALSE(rig.preview->hasWebView());
}

// When the constructor returns, the card is open, the lookup is answered and, for a valid id, the
// embed page is loaded with no poll tick run yet. Tests can therefore still append the answers for
// the first tick.
struct TrailerRig : Rig {
    std::unique_ptr<QQuickItem> poster = card(100);
    TrailerRig(const QString& trailer = "dQw4w9WgXcQ") {
        host.settings["hoverTrailers"] = true;
        activate(poster.get(), title("tt1", "One"));
        clock.advanceMs(1200);
        QJsonObject meta = title("tt1", "One");
        // The second id is there to show that only the first trailer is considered, even when that
        // one is turned down.
        meta["trailers"] = QJsonArray{trailer, "aaaaaaaaaaa"};
        answerMeta(meta);
    }
};

TEST(HoverPreview, TheTrailerLoadsMutedAndShowsOncePlaying) {
    TrailerRig rig;
    rig.answers->append({"wait", "wait", "playing"});
    ASSERT_EQ(rig.viewsMade, 1);
    ASSERT_EQ(rig.loads->size(), 1);
    EXPECT_EQ(rig.loads->front(),
              "http://127.0.0.1:9/embed/dQw4w9WgXcQ?autoplay=1&mute=1&controls=0&disablekb=1"
              "&fs=0&iv_load_policy=3&modestbranding=1&rel=0&playsinline=1&loop=1"
              "&playlist=dQw4w9WgXcQ");
    // Two ticks, at 500 and 1,000 ms, take the two "wait" answers; the third, at 1,500 ms, gets
    // "playing".
    rig.clock.advanceMs(1000);
    EXPECT_EQ(rig.preview->trailerShown(), "");
    rig.clock.advanceMs(500);
    EXPECT_EQ(rig.preview->trailerShown(), "dQw4w9WgXcQ");
    rig.clock.advanceMs(5000);
    EXPECT_EQ(*rig.runs, 3); // the poll stopped

    rig.preview->hide();
    EXPECT_EQ(rig.preview->trailerShown(), "");
    EXPECT_EQ(rig.loads->back(), "about:blank");
    // The next trailer reuses the one web view.
    rig.activate(rig.poster.get(), title("tt1", "One"));
    rig.clock.advanceMs(1200);
    EXPECT_EQ(rig.viewsMade, 1);
    // The embed page, the blank page from hide(), and the embed page again. The kept lookup starts
    // the second trailer without a new answer.
    EXPECT_EQ(rig.loads->size(), 3);
}

TEST(HoverPreview, TheErrorPageAndSixteenTicksGiveUp) {
    {
        TrailerRig rig;
        rig.answers->append({"wait", "error", "playing"});
        rig.clock.advanceMs(10'000);
        // The second tick reads "error" and ends the poll, so the "playing" behind it is never
        // asked for.
        EXPECT_EQ(*rig.runs, 2);
        EXPECT_EQ(rig.preview->trailerShown(), "");
    }
    {
        TrailerRig rig;
        for (int i = 0; i < 16; ++i)
            rig.answers->append("wait");
        rig.answers->append("playing"); // would be the 17th tick
        rig.clock.advanceMs(20'000);
        EXPECT_EQ(*rig.runs, 16);
        EXPECT_EQ(rig.preview->trailerShown(), "");
        EXPECT_TRUE(rig.preview->shown()); // the backdrop stays
    }
}

TEST(HoverPreview, OnlyAVideoSiteIdIsLoadedAndAFailedStartIsKept) {
    {
        // Slashes, dots and a query in an id would change the address of the embed page. Such an
        // id is refused before a web view is made.
        TrailerRig rig("../../evil?x=1");
        EXPECT_EQ(rig.viewsMade, 0);
    }
    {
        Rig rig;
        rig.viewStarts = false;
        rig.host.settings["hoverTrailers"] = true;
        // Two different titles, so each has its own lookup and trailer. Only the failed start can
        // be what keeps the second from making another view.
        for (const char* id : {"tt1", "tt2"}) {
            auto card = rig.card(100);
            rig.activate(card.get(), title(id, "One"));
            rig.clock.advanceMs(1200);
            QJsonObject meta = title(id, "One");
            meta["trailers"] = QJsonArray{"dQw4w9WgXcQ"};
            rig.answerMeta(meta);
            // Each card says why instead of its trailer, the kept failure as the first.
            EXPECT_EQ(rig.preview->trailerNote(), "Trailers can't play on this computer.") << id;
            // Clears the note, so the one seen in the second round was set by the second card.
            rig.preview->hide();
            EXPECT_EQ(rig.preview->trailerNote(), "");
        }
        EXPECT_EQ(rig.viewsMade, 1);
        // The view that failed to start is dropped, while the failure itself stays remembered.
        EXPECT_FALSE(rig.preview->hasWebView());
    }
}

// The page process ends (or can't start, as the web engine's sandbox for root does) after the
// view was made: the playing trailer goes, the card says why, and the next card tries afresh.
TEST(HoverPreview, APageProcessThatEndsLeavesTheCardSayingWhy) {
    TrailerRig rig;
    rig.answers->append(QString("playing"));
    rig.clock.advanceMs(500);
    ASSERT_EQ(rig.preview->trailerShown(), "dQw4w9WgXcQ");
    EXPECT_EQ(rig.preview->trailerNote(), "");
    // Checked first because calling an empty std::function throws.
    ASSERT_TRUE(*rig.lost);
    (*rig.lost)();
    EXPECT_EQ(rig.preview->trailerShown(), "");
    EXPECT_EQ(rig.preview->trailerNote(), "Trailers can't play on this computer.");
    EXPECT_TRUE(rig.preview->shown()); // the card and its picture stay

    rig.preview->hide();
    EXPECT_EQ(rig.preview->trailerNote(), "");
    rig.answers->append(QString("playing"));
    rig.activate(rig.poster.get(), title("tt1", "One"));
    // 1,200 ms until the card opens and 500 ms to the first tick. The lookup is already kept, so
    // the trailer starts as the card opens.
    rig.clock.advanceMs(1700);
    // Unlike a failed start, a lost page process is not held against later cards: the same view
    // loads the next trailer.
    EXPECT_EQ(rig.viewsMade, 1);
    EXPECT_EQ(rig.preview->trailerShown(), "dQw4w9WgXcQ");
    EXPECT_EQ(rig.preview->trailerNote(), "");
}

} // namespace
} // namespace vt::preview
