// The PC games screens' rules on the scripted core: the library's lines, chips, rows and
// remembered choices; a game page's buttons for each state of the game and its job, its
// commands, busy and failures; the install dialog's sizes and folder; the queue's groups,
// status lines, buttons and the one command of Try again. Replies after a page has gone are
// dropped.

#include "features/pcgames/pc_downloads_model.h"
#include "features/pcgames/pc_game_model.h"
#include "features/pcgames/pc_games_store.h"
#include "features/pcgames/pc_library_model.h"
#include "testing/feature_fakes.h"
#include "testing/signal_tally.h"
#include "vantrel_names.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

namespace vt::pcgames {
namespace {

// Navigation fake that turns each pushed route into its identity text, so a test can compare the
// pages opened, and their order, as a plain list of strings.
class RouteNav final : public test::QuietNav {
  public:
    // The route is owned here once it is pushed. Its identity has to be read before the delete,
    // and without the delete each opened page would leak its route.
    void push(AppRoute* route) override {
        pushed << route->identity();
        delete route;
    }
    QStringList pushed;
};

using NavRig = test::FeatureRig<RouteNav>;

// Text that doesn't parse gives a null document, so the expectation fails and prints the text.
// EXPECT doesn't stop the test, which then goes on with an empty object; look at this failure
// first when several appear together.
QJsonObject object(const char* text) {
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text));
    EXPECT_TRUE(doc.isObject()) << text;
    return doc.object();
}

// Keeps the order of the buttons, so a comparison fails on a wrong order as well as on a wrong
// set. A button without a key would show up as an empty string instead of being skipped.
QStringList keys(const QVariantList& buttons) {
    QStringList out;
    for (const QVariant& b : buttons)
        out << b.toMap().value("key").toString();
    return out;
}

// Gives the keys in display order. The library's rows are keyed as store, colon, id, for example
// "steam:a", so equal ids in two stores would stay apart.
QStringList rowKeys(const lists::KeyedList& list) {
    QStringList out;
    for (const auto& e : list.entries())
        out << e.key;
    return out;
}

// The games are out of title order so that sorting shows, and only "q" and "a" have been played.
// The jobs cover one running, one paused and one finished. Later tests edit the first entry of an
// array by position: the first store must stay Steam, the first game "q" and the first job the
// running one for "c".
const char* kTwoStores = R"({"stores": [
      {"id": "steam", "name": "Steam", "signedIn": true},
      {"id": "amazon", "name": "Amazon Games", "signedIn": false},
      {"id": "epic", "name": "Epic Games", "signedIn": true}],
    "games": [
      {"id": "q", "store": "epic", "title": "Quest of Zelos", "installed": true, "lastPlayed": 30},
      {"id": "a", "store": "steam", "title": "Ashen", "lastPlayed": 40},
      {"id": "b", "store": "steam", "title": "Brine", "installed": true, "updateAvailable": true},
      {"id": "c", "store": "epic", "title": "Cinder"}],
    "downloads": [
      {"store": "epic", "id": "c", "status": "running", "action": "install", "percent": 42.4},
      {"store": "steam", "id": "a", "status": "paused", "percent": 10},
      {"store": "steam", "id": "b", "status": "done"}],
    "toolDownloading": "legendary"})";

TEST(PcLibraryModel, LinesChipsAndRows) {
    NavRig rig(QDateTime::currentDateTimeUtc());
    // The state has to be in place before the model is built: no event is sent in this test, so
    // the model can only take it from here.
    rig.core.lastValues["pcgames"] = object(kTwoStores);
    PcLibraryModel m(rig.env);
    EXPECT_TRUE(m.signedIn());
    // All four games count, and two of them carry "installed". Amazon is signed out, so its name
    // is left out.
    EXPECT_EQ(m.summary(), "4 games · 2 installed · Steam, Epic Games");
    // Three jobs are listed, but the one that is done doesn't count, which leaves the running and
    // the paused one.
    EXPECT_EQ(m.downloadsLabel(), "Downloads · 2");
    EXPECT_EQ(m.toolLine(), "Getting legendary…");
    EXPECT_EQ(m.refreshLabel(), "Refresh library");
    QStringList chips;
    for (const QVariant& c : m.chips())
        chips << c.toMap().value("id").toString();
    EXPECT_EQ(chips, (QStringList{"all", "steam", "epic"}));
    // Sorted by title: Ashen, Brine, Cinder, Quest of Zelos.
    EXPECT_EQ(rowKeys(*m.grid()), (QStringList{"steam:a", "steam:b", "epic:c", "epic:q"}));
    // Latest first: 40 comes before 30. "b" and "c" have no lastPlayed and stay out of the row,
    // although "b" is installed.
    EXPECT_EQ(rowKeys(*m.recent()), (QStringList{"steam:a", "epic:q"}));
    EXPECT_TRUE(m.recentShown());

    // The cards: a running job counts, a paused one shows its label, a finished one is no job.
    const auto card = [&](const char* key) {
        // The index is used unchecked, so the key must be one the grid holds at that moment. The
        // row is looked up again on each call because a new state can move it.
        return m.grid()->entries()[m.grid()->indexOf(key)].data;
    };
    // The percentage is rounded to a whole number on a card, so 42.4 reads 42. A job without an
    // action, such as "a", can still be paused.
    EXPECT_EQ(card("epic:c").value("jobLine"), "Installing 42%");
    // Cinder isn't installed, but a job at work keeps its card from being dimmed. The next test
    // shows the card dimmed once that job is done.
    EXPECT_FALSE(card("epic:c").value("dimmed").toBool());
    EXPECT_EQ(card("steam:a").value("jobLine"), "Paused");
    EXPECT_FALSE(card("steam:b").value("hasJob").toBool());
    EXPECT_TRUE(card("steam:b").value("updateAvailable").toBool());

    // No store in this state is being read, so the refresh goes out at once.
    m.refresh();
    EXPECT_EQ(rig.core.sentCount(vt::names::cmd::pcgames_refresh), 1);
    m.openGame("epic", "q");
    m.openDownloads();
    EXPECT_EQ(rig.nav.pushed, (QStringList{"pc game epic q", "pc downloads"}));
}

// The states posted here first change only the jobs and leave the games as they were. A model that
// skipped its work whenever the games are equal would leave old job lines on the cards.
TEST(PcLibraryModel, StatesThatKeepTheGamesStillMoveTheJobsCards) {
    NavRig rig(QDateTime::currentDateTimeUtc());
    QJsonObject state = object(kTwoStores);
    rig.core.lastValues["pcgames"] = state;
    PcLibraryModel m(rig.env);
    const auto card = [&](const char* key) {
        return m.grid()->entries()[m.grid()->indexOf(key)].data;
    };
    // Changes the first job and sends the whole state. Qt's JSON accessors return copies, so the
    // changed job has to be written back into the array and the array into the state. The state is
    // captured by reference, so each call builds on the one before.
    const auto post = [&](double percent, const char* status) {
        QJsonArray jobs = state["downloads"].toArray();
        QJsonObject first = jobs[0].toObject();
        first["percent"] = percent;
        first["status"] = status;
        jobs[0] = first;
        state["downloads"] = jobs;
        rig.core.emitEvent("pcgames", state);
    };
    post(57.6, "running");
    // 57.6 rounds up to 58.
    EXPECT_EQ(card("epic:c").value("jobLine"), "Installing 58%");
    EXPECT_EQ(card("steam:a").value("jobLine"), "Paused");
    // A minute with the same progress: the card says it has stalled, and moves on with it.
    rig.clock.advanceMs(PcGamesStore::kStallMs + PcGamesStore::kStallCheckMs);
    // The clock has moved by the stall limit and one check interval more, so a check has run after
    // the limit was reached. The paused job has been just as still, but pausing isn't stalling.
    EXPECT_EQ(card("epic:c").value("jobLine"), "Stalled at 58%");
    EXPECT_EQ(card("steam:a").value("jobLine"), "Paused");
    post(60.0, "running");
    EXPECT_EQ(card("epic:c").value("jobLine"), "Installing 60%");
    post(57.6, "done");
    // A finished job leaves the card without a job, and as the game still isn't marked installed
    // the card is dimmed again.
    EXPECT_FALSE(card("epic:c").value("hasJob").toBool());
    EXPECT_TRUE(card("epic:c").value("dimmed").toBool());
    // A game that changes is read again and takes its place by title.
    QJsonArray games = state["games"].toArray();
    // The first game is Quest of Zelos. Its new title sorts before Ashen, so it moves from the
    // last place to the first while its key stays the same.
    QJsonObject zelos = games[0].toObject();
    zelos["title"] = "Aardvark";
    games[0] = zelos;
    state["games"] = games;
    rig.core.emitEvent("pcgames", state);
    EXPECT_EQ(rowKeys(*m.grid()), (QStringList{"epic:q", "steam:a", "steam:b", "epic:c"}));
    EXPECT_EQ(card("epic:q").value("title"), "Aardvark");
}

TEST(PcLibraryModel, EmptyTextsAndRefreshing) {
    NavRig rig(QDateTime::currentDateTimeUtc());
    // Nothing was put in lastValues, so this is the model before any state has come: signed out,
    // and a downloads label without a count.
    PcLibraryModel m(rig.env);
    EXPECT_FALSE(m.signedIn());
    EXPECT_EQ(m.downloadsLabel(), "Downloads");
    rig.core.emitEvent(
        "pcgames",
        object(
            R"({"stores": [{"id": "gog", "name": "GOG", "signedIn": true, "refreshing": true}]})"));
    // A signed-in store that is being read and has no games yet gives the loading text. Below, one
    // listed game is enough to clear it, although the store is still being read.
    EXPECT_EQ(m.emptyText(), "Loading your games…");
    EXPECT_EQ(m.refreshLabel(), "Refreshing…");
    m.refresh();
    EXPECT_EQ(rig.core.sentCount(vt::names::cmd::pcgames_refresh), 0)
        << "nothing while a store is being read";
    rig.core.emitEvent("pcgames", object(R"({"stores": [{"id": "gog", "name": "GOG",
        "signedIn": true, "refreshing": true}], "games": [{"id": "1", "store": "gog", "title": "One"}]})"));
    EXPECT_EQ(m.emptyText(), "");
    // The only game is titled "One", so the search leaves the grid empty for another reason and
    // the text changes with it.
    m.setSearch("two");
    EXPECT_EQ(m.emptyText(), "No games match.");
}

// Each part of the screen notifies when it changed, and only then.
TEST(PcLibraryModel, EachPartNotifiesOnlyWhenItChanged) {
    NavRig rig(QDateTime::currentDateTimeUtc());
    QJsonObject state = object(kTwoStores);
    rig.core.lastValues["pcgames"] = state;
    PcLibraryModel m(rig.env);
    const QStringList parts{"libraryChanged", "refreshChanged", "viewChanged", "chipsChanged",
                            "shownChanged"};
    // Applies a change to the shared state and sends all of it. The changes add up, so what a step
    // fires depends on the steps that ran before it.
    const auto post = [&](const std::function<void(QJsonObject&)>& change) {
        change(state);
        rig.core.emitEvent("pcgames", state);
    };
    // Takes the state by reference and writes the edited copy back level by level; changing only
    // the copy of the job would post the same state again and fire nothing.
    const auto firstJob = [](QJsonObject& s, const char* field, const QJsonValue& value) {
        QJsonArray jobs = s["downloads"].toArray();
        QJsonObject first = jobs[0].toObject();
        first[field] = value;
        jobs[0] = first;
        s["downloads"] = jobs;
    };
    const auto firstStore = [](QJsonObject& s, const char* field, const QJsonValue& value) {
        QJsonArray stores = s["stores"].toArray();
        QJsonObject first = stores[0].toObject();
        first[field] = value;
        stores[0] = first;
        s["stores"] = stores;
    };
    // The list names the signals a step must fire. An empty list is a check too: the step must
    // fire none of the watched signals.
    struct Step {
        const char* name;
        std::function<void()> run;
        QStringList fired;
    };
    // Progress belongs to the cards, so going from 42.4 to 50 fires none of these. The finished
    // job lowers the downloads count from 2 to 1, and Steam signing out takes its name from the
    // summary and its chip from the row. The last search matches no game, so the sort that follows
    // changes the view alone. Reordering the steps would change what they fire.
    const Step steps[] = {
        {"a job's progress moves", [&] { post([&](auto& s) { firstJob(s, "percent", 50); }); }, {}},
        {"a store is being read",
         [&] { post([&](auto& s) { firstStore(s, "refreshing", true); }); },
         {"refreshChanged"}},
        {"a job finishes",
         [&] { post([&](auto& s) { firstJob(s, "status", "done"); }); },
         {"libraryChanged"}},
        {"a store signs out",
         [&] { post([&](auto& s) { firstStore(s, "signedIn", false); }); },
         {"libraryChanged", "chipsChanged"}},
        {"the search hides the recent row",
         [&] { m.setSearch("q"); },
         {"viewChanged", "shownChanged"}},
        {"the search matches nothing", [&] { m.setSearch("qz"); }, {"viewChanged", "shownChanged"}},
        {"the same search", [&] { m.setSearch("qz"); }, {}},
        {"the sort", [&] { m.cycleSort(); }, {"viewChanged"}},
    };
    for (const Step& s : steps)
        EXPECT_EQ(test::fired(m, parts, s.run), s.fired) << s.name;
}

TEST(PcLibraryModel, RecentRowHidesAndChoicesAreRemembered) {
    NavRig rig(QDateTime::currentDateTimeUtc());
    rig.core.lastValues["pcgames"] = object(kTwoStores);
    {
        // The inner scope ends this model before the second one is built on the same environment,
        // so the second can only know the choices through what was remembered.
        PcLibraryModel m(rig.env);
        // The search ignores the spaces around the word and its case, and matches inside a title:
        // "zel" is found in Quest of Zelos.
        m.setSearch("  ZEL ");
        EXPECT_FALSE(m.recentShown());
        EXPECT_EQ(rowKeys(*m.grid()), (QStringList{"epic:q"}));
        m.setSearch("");
        EXPECT_TRUE(m.recentShown());
        // A filter, and further down the installed switch, hides the recent row just as a search
        // does. Each is undone or followed by a check before the next, so that one cause is tested
        // at a time.
        m.setFilter("steam");
        EXPECT_FALSE(m.recentShown());
        m.setFilter("all");
        m.toggleInstalled();
        EXPECT_FALSE(m.recentShown());
        EXPECT_EQ(rowKeys(*m.grid()), (QStringList{"steam:b", "epic:q"}));
        m.cycleSort();
        m.setFilter("amazon"); // a store that is signed out: no chip, no games
        m.setSearch("q");
    }
    PcLibraryModel again(rig.env);
    // The search is the one choice that isn't kept: the first model ended with "q" in it, yet the
    // new one starts empty.
    EXPECT_EQ(again.search(), "");
    EXPECT_TRUE(again.installedOnly());
    // The remembered filter stays although Amazon has no chip. The grid is then empty with no chip
    // marked as the reason, so the text below has to say that nothing matches.
    EXPECT_EQ(again.filter(), "amazon");
    EXPECT_EQ(again.sortLabelText(), "Installed first");
    for (const QVariant& c : again.chips())
        EXPECT_NE(c.toMap().value("id").toString(), "amazon") << "no chip for a store signed out";
    EXPECT_EQ(again.emptyText(), "No games match.");
    // One step led from A–Z to Installed first, and two more lead back, so the sort goes round in
    // three.
    again.cycleSort();
    again.cycleSort();
    EXPECT_EQ(again.sortLabelText(), "A–Z");
}

TEST(PcLibraryModel, OnlyTheFirstShowGivesTheFirstFocus) {
    const std::function<void(PcLibraryModel&)> takes[] = {
        [](PcLibraryModel& m) { m.setSearch("q"); },
        [](PcLibraryModel& m) { m.setFilter("steam"); },
        [](PcLibraryModel& m) { m.toggleInstalled(); },
        [](PcLibraryModel& m) { m.cycleSort(); },
        [](PcLibraryModel& m) { m.openGame("epic", "q"); },
        [](PcLibraryModel& m) { m.openDownloads(); },
        [](PcLibraryModel& m) { m.openStores(); },
    };
    // Each action gets its own rig. On a shared one the first focus would already be used up, and
    // the remembered filter and sort would reach the next model.
    for (const auto& take : takes) {
        NavRig rig(QDateTime::currentDateTimeUtc());
        rig.core.lastValues["pcgames"] = object(kTwoStores);
        PcLibraryModel m(rig.env);
        QSignalSpy spy(&m, &PcLibraryModel::firstFocusChanged);
        EXPECT_TRUE(m.firstFocus());
        rig.core.emitEvent("pcgames", object(kTwoStores));
        EXPECT_TRUE(m.firstFocus()) << "a new state is no choice of the user's";
        take(m);
        EXPECT_FALSE(m.firstFocus());
        m.setSearch("");
        EXPECT_FALSE(m.firstFocus()) << "and it stays so";
        // The focus is given up once: the empty search after the action doesn't notify a second
        // time.
        EXPECT_EQ(spy.count(), 1);
    }
}

// A state with one game and, when given, its job.
QJsonObject gameState(const QJsonObject& game, const QJsonObject& job = {}) {
    // The id, store and title are written over whatever the caller passed, so each state made here
    // describes the same game, "g" of Epic.
    QJsonObject g = game;
    g["id"] = "g";
    g["store"] = "epic";
    g["title"] = "Glade";
    // The store has no name in this state, so the "Epic Games" that the facts test expects can't
    // come from it. The install folder is where the install dialog starts until a reply or a pick
    // changes it.
    QJsonObject state{{"stores", QJsonArray{QJsonObject{{"id", "epic"}, {"signedIn", true}}}},
                      {"games", QJsonArray{g}},
                      {"installDir", "/games"}};
    // Without a job the state has no "downloads" at all, which is how most of these tests describe
    // a game with nothing going on.
    if (!job.isEmpty()) {
        QJsonObject j = job;
        j["store"] = "epic";
        j["id"] = "g";
        state["downloads"] = QJsonArray{j};
    }
    return state;
}

TEST(PcGameModel, ButtonsForEachStateOfTheGameAndItsJob) {
    const QString url = "https://store.epicgames.com/p/glade";
    struct Case {
        const char* name;
        QJsonObject game;
        QJsonObject job;
        QStringList buttons;
    };
    // A job at work replaces the game's own buttons, even Play for an installed game. A playing
    // game swaps Play for Stop and loses Repair and Uninstall but keeps Update. A failed job
    // counts as no job, so Install is back. A store address that isn't a web page gives no store
    // button.
    const Case cases[] = {
        {"installed, update",
         {{"installed", true}, {"updateAvailable", true}, {"storeUrl", url}},
         {},
         {"play", "update", "repair", "uninstall", "store"}},
        {"playing",
         {{"installed", true}, {"playing", true}, {"updateAvailable", true}},
         {},
         {"stop", "update"}},
        {"not installed", {{"storeUrl", url}}, {}, {"install", "store"}},
        {"queued", {}, {{"status", "queued"}}, {"remove", "downloads"}},
        {"running",
         {{"installed", true}},
         {{"status", "running"}},
         {"pause", "cancel", "downloads"}},
        {"paused", {}, {{"status", "paused"}}, {"resume", "cancel", "downloads"}},
        {"finished job", {}, {{"status", "failed"}}, {"install"}},
        {"file address", {{"storeUrl", "file:///etc/passwd"}}, {}, {"install"}},
        {"custom scheme", {{"storeUrl", "steam://run/1"}}, {}, {"install"}},
    };
    for (const Case& c : cases) {
        NavRig rig(QDateTime::currentDateTimeUtc());
        rig.core.lastValues["pcgames"] = gameState(c.game, c.job);
        PcGameModel m(rig.env);
        m.setStore("epic");
        m.setGameId("g");
        // Both the store and the id are needed to find the game. If it isn't found the buttons say
        // nothing useful, so the assertion ends the test there, later cases included.
        ASSERT_TRUE(m.found()) << c.name;
        EXPECT_EQ(keys(m.buttons()), c.buttons) << c.name;
    }
}

TEST(PcGameModel, FactsLinesAndProgress) {
    NavRig rig(QDateTime::currentDateTimeUtc());
    rig.core.lastValues["pcgames"] = gameState({{"installed", true},
                                                {"installSize", 1610612736},
                                                {"installPath", "/games/Glade"},
                                                {"developer", "Fen"},
                                                {"minutesPlayed", 185},
                                                {"thirdParty", "Ubisoft Connect"}},
                                               {{"status", "paused"},
                                                {"percent", 42.46},
                                                {"speed", 11.84},
                                                {"eta", "00:04:10"},
                                                {"downloaded", "1.2 GB"}});
    PcGameModel m(rig.env);
    m.setStore("epic");
    m.setGameId("g");
    EXPECT_EQ(m.statusTag(), "Installed");
    // 185 minutes are 3 hours and 5 minutes.
    EXPECT_EQ(m.infoLine(), "Fen  ·  3 h 5 m played");
    // The page shows one decimal where a library card shows none: 42.46 becomes 42.5 and 11.84
    // becomes 11.8.
    EXPECT_EQ(m.progressLine(), "Paused  ·  42.5%  ·  1.2 GB  ·  11.8 MB/s  ·  ETA 00:04:10");
    // The bar's value is a fraction from the unrounded percentage, 42.46 / 100, so it isn't the
    // 0.425 that the text would suggest.
    EXPECT_NEAR(m.progress(), 0.4246, 1e-9);
    EXPECT_EQ(m.thirdPartyLine(),
              "This game is installed through Ubisoft Connect, which Epic hands it over to.");
    QStringList facts;
    for (const QVariant& f : m.facts())
        facts << f.toMap().value("label").toString() + "=" + f.toMap().value("value").toString();
    // 1610612736 bytes divided by 1024 three times is 1.5. The state says nothing about playing
    // offline, and that reads as needing the internet.
    EXPECT_EQ(facts, (QStringList{"Store=Epic Games", "Size=1.5 GB", "Folder=/games/Glade",
                                  "Offline=Needs the internet"}));
}

TEST(PcGameModel, CommandsBusyAndFailures) {
    NavRig rig(QDateTime::currentDateTimeUtc());
    rig.core.lastValues["pcgames"] = gameState({{"installed", true}});
    PcGameModel m(rig.env);
    m.setStore("epic");
    m.setGameId("g");
    QSignalSpy notices(&m, &PcGameModel::noticeRequested);

    // The scripted core holds the command until the test answers it, so the page is busy for the
    // lines that follow. The second Play and the Repair are dropped, not kept for later: their
    // counts stay at 1 and 0.
    m.act("play");
    EXPECT_TRUE(m.busy());
    m.act("play");
    m.act("repair");
    EXPECT_EQ(rig.core.callsOf(names::cmd::pcgames_launch), 1)
        << "Play waits for the launch's answer";
    EXPECT_EQ(rig.core.callsOf(vt::names::cmd::pcgames_repair), 0);
    m.act("stop"); // may always be pressed
    EXPECT_EQ(rig.core.lastCall(vt::names::cmd::pcgames_stop)->args,
              (QJsonObject{{"store", "epic"}, {"id", "g"}}));
    ASSERT_TRUE(rig.core.answer(names::cmd::pcgames_launch,
                                tl::unexpected(QString("Install the game first"))));
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices[0][0].toString(), "Something went wrong");
    EXPECT_EQ(notices[0][1].toString(), "Install the game first");
    // The stop sent above still has no answer, so a waiting stop doesn't keep the page busy; only
    // the launch did.
    EXPECT_FALSE(m.busy());

    // The folder travels as "path" beside the store and the id, and it can be sent because the
    // launch's answer has ended the busy state.
    m.install("/mnt/fast");
    EXPECT_EQ(rig.core.lastCall(names::cmd::pcgames_install)->args,
              (QJsonObject{{"store", "epic"}, {"id", "g"}, {"path", "/mnt/fast"}}));

    // A game that ended badly, any game, shows why.
    rig.core.emitEvent("pcgameEnded", object(R"({"store": "gog", "id": "x", "error": "exit 3"})"));
    // The event names another store and another game than this page shows, and the notice comes
    // all the same. The launch failure above was the first.
    ASSERT_EQ(notices.count(), 2);
    EXPECT_EQ(notices[1][0].toString(), "The game didn't start");
    EXPECT_EQ(notices[1][1].toString(), "exit 3");
}

TEST(PcGameModel, StorePageOpensOnlyWebPagesAndTheGameMayLeave) {
    NavRig rig(QDateTime::currentDateTimeUtc());
    QStringList opened;
    // Replaces the real opener, so nothing leaves the test and each address that would have been
    // opened is kept.
    rig.openUrl = [&](const QString& url) {
        opened << url;
        return true;
    };
    rig.core.lastValues["pcgames"] = gameState({{"storeUrl", "https://gog.com/game/glade"}});
    PcGameModel m(rig.env);
    m.setStore("epic");
    m.setGameId("g");
    m.act("store");
    EXPECT_EQ(opened, (QStringList{"https://gog.com/game/glade"}));
    // The button for such an address isn't offered, but act can be called without it, so the
    // address must be checked again when the action runs.
    rig.core.emitEvent("pcgames", gameState({{"storeUrl", "file:///home/me/.bashrc"}}));
    m.act("store");
    EXPECT_EQ(opened.size(), 1);

    // An empty state takes the game away while its page is open. The page has to cope with that:
    // it reports the game as not found and offers no buttons.
    rig.core.emitEvent("pcgames", QJsonObject{});
    EXPECT_FALSE(m.found());
    EXPECT_TRUE(m.buttons().isEmpty());
}

TEST(PcGameModel, ReplyAfterThePageHasGoneIsDropped) {
    NavRig rig(QDateTime::currentDateTimeUtc());
    rig.core.lastValues["pcgames"] = gameState({{"installed", true}});
    // Held by pointer so that the page can be destroyed while its launch is still waiting.
    auto m = std::make_unique<PcGameModel>(rig.env);
    m->setStore("epic");
    m->setGameId("g");
    m->act("play");
    m.reset();
    // The core still has the call and delivers the answer to a page that is gone. The test passes
    // if neither this nor the event after it reaches the destroyed model; a callback holding a
    // bare pointer to it would.
    EXPECT_TRUE(rig.core.answer(names::cmd::pcgames_launch, tl::unexpected(QString("late"))));
    rig.core.emitEvent("pcgameEnded", object(R"({"store": "epic", "id": "g", "error": "late"})"));
}

TEST(PcGameModel, CancelOnAStartedJobAsksFirst) {
    NavRig rig(QDateTime::currentDateTimeUtc());
    rig.core.lastValues["pcgames"] = gameState({}, {{"status", "running"}, {"action", "update"}});
    PcGameModel m(rig.env);
    m.setStore("epic");
    m.setGameId("g");
    // The signal carries the question first and the two button texts third and fourth. The page
    // sends nothing by itself: cancel has to be called once the user has agreed.
    QSignalSpy asked(&m, &PcGameModel::cancelRequested);
    m.act("cancel");
    EXPECT_EQ(rig.core.callsOf(names::cmd::pcgames_cancel), 0)
        << "nothing is cancelled before the answer";
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked[0][0].toString(), "Cancel updating Glade?");
    EXPECT_EQ(asked[0][2].toString(), "Keep going");
    EXPECT_EQ(asked[0][3].toString(), "Cancel the update");
    m.cancel();
    EXPECT_EQ(rig.core.lastCall(names::cmd::pcgames_cancel)->args,
              (QJsonObject{{"store", "epic"}, {"id", "g"}}));
    // Remove from queue has nothing started to lose: it goes at once.
    rig.core.emitEvent("pcgames", gameState({}, {{"status", "queued"}}));
    m.act("remove");
    // Remove and Cancel use the same command, so this is the second one sent. The question count
    // stays at 1 because a queued job is dropped without asking.
    EXPECT_EQ(rig.core.callsOf(names::cmd::pcgames_cancel), 2);
    EXPECT_EQ(asked.count(), 1);
}

TEST(PcGameModel, TheLastFailureOfTheGameIsSaidOnItsPage) {
    struct Case {
        const char* name;
        QJsonArray downloads;
        const char* line;
    };
    // The error is as a store's tool prints it. The page drops the leading tag and level and
    // starts with a capital, so it reads "Disk full".
    const QJsonObject failed{{"store", "epic"},
                             {"id", "g"},
                             {"status", "failed"},
                             {"action", "install"},
                             {"error", "[DLManager] ERROR: disk full"}};
    QJsonObject failedUpdate = failed;
    failedUpdate["action"] = "update";
    failedUpdate.remove("error");
    const QJsonObject done{{"store", "epic"}, {"id", "g"}, {"status", "done"}};
    const QJsonObject other{{"store", "epic"}, {"id", "x"}, {"status", "failed"}};
    // Keeps the old error text on purpose: the status decides, and a job that runs again must not
    // show why it failed before.
    QJsonObject running = failed;
    running["status"] = "running";
    // The order within each list matters. The last entry for the game counts, so a failure
    // followed by a finished or running job is no longer mentioned.
    const Case cases[] = {
        {"failed install", {failed}, "The install failed: Disk full"},
        {"failed update without a word", {failedUpdate}, "The update failed."},
        {"a later job finished", {failed, done}, ""},
        {"another game's", {other}, ""},
        {"tried again, running", {failed, running}, ""},
    };
    for (const Case& c : cases) {
        NavRig rig(QDateTime::currentDateTimeUtc());
        QJsonObject state = gameState({});
        state["downloads"] = c.downloads;
        rig.core.lastValues["pcgames"] = state;
        PcGameModel m(rig.env);
        m.setStore("epic");
        m.setGameId("g");
        EXPECT_EQ(m.problemLine(), c.line) << c.name;
    }
}

TEST(PcGameModel, AGameThatClosesRightAfterPlayIsSaid) {
    NavRig rig(QDateTime::currentDateTimeUtc());
    rig.core.lastValues["pcgames"] = gameState({{"installed", true}});
    PcGameModel m(rig.env);
    m.setStore("epic");
    m.setGameId("g");
    // A null error means the core has no failure to report, so any message after this event comes
    // from the page's own timing of the session.
    const auto ended = object(R"({"store": "epic", "id": "g", "error": null})");
    // Ended without Play from this page: nothing to say.
    rig.core.emitEvent("pcgameEnded", ended);
    EXPECT_EQ(m.problemLine(), "");

    m.act("play");
    ASSERT_TRUE(rig.core.answer(names::cmd::pcgames_launch, QJsonValue()));
    // Two seconds lie within the quick-end limit, so this session counts as one that closed right
    // after it started.
    rig.clock.advanceMs(2000);
    rig.core.emitEvent("pcgameEnded", ended);
    EXPECT_EQ(m.problemLine(), "The game closed right after it started. If no window opened, try "
                               "Verify and repair.");
    // A long session, and one the user stopped, end without a word.
    m.act("play");
    // Pressing Play clears the old message at once, before the launch has answered.
    EXPECT_EQ(m.problemLine(), "");
    ASSERT_TRUE(rig.core.answer(names::cmd::pcgames_launch, QJsonValue()));
    // One millisecond over the limit is enough for a normal session, which pins the boundary
    // without naming its length.
    rig.clock.advanceMs(PcGameModel::kQuickEndMs + 1);
    rig.core.emitEvent("pcgameEnded", ended);
    EXPECT_EQ(m.problemLine(), "");
    m.act("play");
    ASSERT_TRUE(rig.core.answer(names::cmd::pcgames_launch, QJsonValue()));
    // No time passes here and the stop isn't even answered, so the press alone has to mark the end
    // as the user's wish.
    m.act("stop");
    rig.core.emitEvent("pcgameEnded", ended);
    EXPECT_EQ(m.problemLine(), "");
}

TEST(PcGameModel, AnsweredStopEndsPlayingNowBeforeTheCoreSaysSo) {
    NavRig rig(QDateTime::currentDateTimeUtc());
    rig.core.lastValues["pcgames"] = gameState({{"installed", true}, {"playing", true}});
    PcGameModel m(rig.env);
    m.setStore("epic");
    m.setGameId("g");
    PcLibraryModel library(rig.env);
    EXPECT_EQ(keys(m.buttons()), (QStringList{"stop"}));
    m.act("stop");
    // Pressing Stop isn't enough to change the page, since the stop may still fail, as the last
    // part of this test shows.
    EXPECT_EQ(m.infoLine(), "Playing now") << "until the stop has answered";
    ASSERT_TRUE(rig.core.answer(vt::names::cmd::pcgames_stop, QJsonValue()));
    EXPECT_EQ(m.infoLine(), "Not played yet");
    EXPECT_EQ(keys(m.buttons()), (QStringList{"play", "repair", "uninstall"}));
    // The core's watch hasn't noticed yet: its state still says playing, the page doesn't.
    rig.core.emitEvent("pcgames", gameState({{"installed", true}, {"playing", true}}));
    // After an answered stop, a state that still says playing is taken as late news. Without that,
    // the page would jump back to Stop until the core caught up.
    EXPECT_EQ(keys(m.buttons()), (QStringList{"play", "repair", "uninstall"}));
    // Once the core agrees, a later launch plays again.
    rig.core.emitEvent("pcgames", gameState({{"installed", true}, {"lastPlayed", 9}}));
    // The state before this one had no "playing", which ended the period of disbelief, so this one
    // is a real launch. If the mark were kept longer, a restarted game could never be stopped from
    // its page.
    rig.core.emitEvent("pcgames", gameState({{"installed", true}, {"playing", true}}));
    EXPECT_EQ(keys(m.buttons()), (QStringList{"stop"}));
    // A failed stop leaves the game playing.
    m.act("stop");
    ASSERT_TRUE(rig.core.answer(vt::names::cmd::pcgames_stop, tl::unexpected(QString("no"))));
    EXPECT_EQ(keys(m.buttons()), (QStringList{"stop"}));
}

// Each part of the page notifies when it changed, and only then: a job's progress moves the
// progress alone, so the rest of the page (and the focused button) is left as it is.
TEST(PcGameModel, EachPartNotifiesOnlyWhenItChanged) {
    NavRig rig(QDateTime::currentDateTimeUtc());
    // Builds the complete state anew on each call, so two calls with the same percentage give
    // equal states and the page can be tested for staying silent.
    const auto running = [](double percent) {
        return gameState({{"installed", true}}, {{"status", "running"}, {"percent", percent}});
    };
    rig.core.lastValues["pcgames"] = running(10);
    PcGameModel m(rig.env);
    m.setStore("epic");
    m.setGameId("g");
    const QStringList parts{"routeChanged", "gameChanged",    "statusChanged",
                            "jobChanged",   "buttonsChanged", "busyChanged"};
    struct Step {
        const char* name;
        std::function<void()> run;
        QStringList fired;
    };
    // Steps build on each other. A signal fired twice is listed twice, as busyChanged is for the
    // start and the end of a command. The answer to Pause changes no job; the state that follows
    // does, and it swaps Pause for Resume. The last step has no jobChanged because the job had
    // already gone in the step before.
    const Step steps[] = {
        {"the job's progress moves",
         [&] { rig.core.emitEvent("pcgames", running(20)); },
         {"jobChanged"}},
        {"the same state again", [&] { rig.core.emitEvent("pcgames", running(20)); }, {}},
        {"a command runs and answers",
         [&] {
             m.act("pause");
             // Inside a lambda a failed ASSERT leaves only the lambda, so the remaining steps
             // still run and may fail as a result.
             ASSERT_TRUE(rig.core.answer(names::cmd::pcgames_pause, QJsonValue()));
         },
         {"busyChanged", "busyChanged"}},
        {"the job pauses",
         [&] {
             rig.core.emitEvent("pcgames", gameState({{"installed", true}},
                                                     {{"status", "paused"}, {"percent", 20}}));
         },
         {"jobChanged", "buttonsChanged"}},
        {"the job ends with an update to get",
         [&] {
             rig.core.emitEvent("pcgames",
                                gameState({{"installed", true}, {"updateAvailable", true}}));
         },
         {"gameChanged", "statusChanged", "jobChanged", "buttonsChanged"}},
        {"the page turns to a game the library hasn't",
         [&] { m.setGameId("gone"); },
         {"routeChanged", "gameChanged", "statusChanged", "buttonsChanged"}},
    };
    for (const Step& s : steps)
        EXPECT_EQ(test::fired(m, parts, s.run), s.fired) << s.name;
}

// An install dialog already started for "g", with a fake folder picker that answers only when the
// test calls pickDone. The picker's function holds this object's address, so the rig must stay
// where it was made.
struct PickerRig {
    // Declared before the model so that it is destroyed after it; the model uses its environment
    // for as long as it lives.
    NavRig rig{QDateTime::currentDateTimeUtc()};
    // A folder means one was picked, and an empty optional means the picker was cancelled. It is
    // kept outside the model, so a test can call it after the model has gone.
    std::function<void(std::optional<QString>)> pickDone;
    QString pickStart;
    std::unique_ptr<PcInstallModel> model;
    PickerRig() {
        rig.core.lastValues["pcgames"] = gameState({});
        model = std::make_unique<PcInstallModel>(rig.env, [this](const QString& start, auto done) {
            pickStart = start;
            pickDone = std::move(done);
        });
        model->start("epic", "g");
    }
};

TEST(PcInstallModel, SizesFromTheReplyAndItsFolder) {
    PickerRig p;
    EXPECT_TRUE(p.model->loading());
    // The folder is known from the state's install folder while the sizes are still being asked
    // for.
    EXPECT_EQ(p.model->folder(), "/games");
    EXPECT_EQ(p.rig.core.lastCall(names::cmd::pcgames_installInfo)->args,
              (QJsonObject{{"store", "epic"}, {"id", "g"}}));
    ASSERT_TRUE(p.rig.core.answer(
        names::cmd::pcgames_installInfo,
        QJsonValue(object(R"({"downloadSize": 1073741824.7, "diskSize": null, "dir": "/big"})"))));
    EXPECT_FALSE(p.model->loading());
    // The size comes with a fraction, 1073741824.7 bytes, and still reads as 1024 cubed, 1.0 GB.
    // The null disk size becomes a dash and not zero.
    EXPECT_EQ(p.model->downloadSize(), "1.0 GB");
    EXPECT_EQ(p.model->diskSize(), "—");
    // No folder was picked, so the reply's folder replaces the one from the state.
    EXPECT_EQ(p.model->folder(), "/big");
}

TEST(PcInstallModel, TheSizesAndTheFolderNotifyApart) {
    const QStringList parts{"sizesChanged", "folderChanged"};
    PickerRig p;
    // The size query has been waiting since the rig was built, so the pick comes first and must
    // not touch the sizes.
    EXPECT_EQ(test::fired(*p.model, parts,
                          [&] {
                              p.model->changeFolder();
                              p.pickDone(QString("/mnt/picked"));
                          }),
              (QStringList{"folderChanged"}));
    EXPECT_EQ(test::fired(*p.model, parts,
                          [&] {
                              ASSERT_TRUE(p.rig.core.answer(
                                  names::cmd::pcgames_installInfo,
                                  QJsonValue(object(R"({"downloadSize": 5, "dir": "/core"})"))));
                          }),
              (QStringList{"sizesChanged"}))
        << "the picked folder stays";
    // A second dialog without a pick: here the same kind of reply may move the folder from /games
    // to /big, so both signals fire.
    PickerRig q;
    EXPECT_EQ(test::fired(*q.model, parts,
                          [&] {
                              ASSERT_TRUE(q.rig.core.answer(
                                  names::cmd::pcgames_installInfo,
                                  QJsonValue(object(R"({"downloadSize": 5, "dir": "/big"})"))));
                          }),
              (QStringList{"sizesChanged", "folderChanged"}));
}

TEST(PcInstallModel, AFolderPickedBeforeTheLateReplyStays) {
    PickerRig p;
    p.model->changeFolder();
    // The picker opens at the folder the dialog shows at that moment.
    EXPECT_EQ(p.pickStart, "/games");
    p.pickDone(QString("/mnt/picked"));
    ASSERT_TRUE(p.rig.core.answer(names::cmd::pcgames_installInfo,
                                  QJsonValue(object(R"({"downloadSize": 5, "dir": "/core"})"))));
    // The pick was made by the user and the reply is only a suggestion, so the order in which they
    // arrive doesn't decide.
    EXPECT_EQ(p.model->folder(), "/mnt/picked");
    // A cancelled picker changes nothing.
    p.model->changeFolder();
    p.pickDone(std::nullopt);
    EXPECT_EQ(p.model->folder(), "/mnt/picked");
}

TEST(PcInstallModel, AFailedQueryLeavesTheDialogUsable) {
    PickerRig p;
    ASSERT_TRUE(p.rig.core.answer(names::cmd::pcgames_installInfo,
                                  tl::unexpected(QString("legendary: 401"))));
    EXPECT_EQ(p.model->errorLine(), "Couldn't read the install size: legendary: 401");
    EXPECT_EQ(p.model->downloadSize(), "—");
    // Only the size is unknown. The folder from the state is still there, and that is enough to
    // install.
    EXPECT_TRUE(p.model->canInstall());

    // No folder anywhere: nothing to install into until one is picked.
    PickerRig none;
    // Takes the install folder away again; the dialog then has to be started once more to begin
    // without one.
    none.rig.core.emitEvent("pcgames", QJsonObject{});
    none.model->start("epic", "g");
    EXPECT_FALSE(none.model->canInstall());
    // The dialog closes before the picker answers: nothing is touched.
    none.model->changeFolder();
    // The picker's callback is still held by the rig and is called after the model has been
    // destroyed. It must notice that and do nothing, and so must the waiting size reply.
    none.model.reset();
    none.pickDone(QString("/x"));
    EXPECT_TRUE(none.rig.core.answer(names::cmd::pcgames_installInfo, QJsonValue(QJsonObject{})));
}

// The statuses are mixed so that grouping has work to do. "q", "s" and "n" have no action, "n" has
// no figures either, and "s" has a status outside the usual ones. The stall test changes the
// second entry, "r", by position.
const char* kQueue = R"({"downloads": [
    {"store": "epic", "id": "d", "title": "Done", "status": "done"},
    {"store": "gog", "id": "r", "title": "Run", "status": "running", "action": "repair",
     "percent": 42.5, "downloaded": "1.2 GB", "speed": 11.8, "eta": "00:04:10"},
    {"store": "steam", "id": "p", "title": "Pause", "status": "paused", "action": "update", "percent": 7},
    {"store": "epic", "id": "f", "title": "Fail", "status": "failed", "action": "update", "error": "disk full"},
    {"store": "epic", "id": "q", "title": "Queue", "status": "queued"},
    {"store": "epic", "id": "s", "title": "Odd", "status": "stopped"},
    {"store": "epic", "id": "n", "title": "Bare", "status": "running"}]})";

TEST(PcDownloadsModel, GroupsLinesAndButtons) {
    NavRig rig(QDateTime::currentDateTimeUtc());
    rig.core.lastValues["pcgames"] = object(kQueue);
    PcDownloadsModel m(rig.env);
    EXPECT_TRUE(m.canClear());
    QStringList rows;
    // Flattens each row to one string. A heading gives its title; a job gives its id, status line,
    // button keys in brackets and the word "first" when it is marked so.
    for (const auto& e : m.rows()->entries()) {
        const QVariantMap& d = e.data;
        rows << (d.value("kind") == "heading"
                     ? d.value("title").toString()
                     : d.value("id").toString() + " " + d.value("statusLine").toString() + " [" +
                           keys(d.value("buttons").toList()).join(",") + "]" +
                           (d.value("first").toBool() ? " first" : ""));
    }
    // Paused jobs share a group with the queued ones, and within a group the core's order is kept.
    // An absent action reads as installing. The unknown status is shown as it came and can only be
    // cleared. Just the first job of the whole list is marked first, not the first of each group.
    EXPECT_EQ(rows, (QStringList{
                        "Downloading",
                        "r Repairing  ·  42.5%  ·  1.2 GB  ·  11.8 MB/s  ·  ETA 00:04:10 "
                        "[pause,cancel] first",
                        "n Installing [pause,cancel]",
                        "Queued",
                        "p Paused · updating [resume,cancel]",
                        "q Queued · installing [remove]",
                        "Completed",
                        "d Completed · installing [clear]",
                        "f Failed · updating [retry,clear]",
                        "s stopped · installing [clear]",
                    }));
}

TEST(PcDownloadsModel, EachActionIsOneCommandAndTryAgainSendsOnlyTheAction) {
    NavRig rig(QDateTime::currentDateTimeUtc());
    rig.core.lastValues["pcgames"] = object(kQueue);
    PcDownloadsModel m(rig.env);
    m.act("epic", "f", "retry");
    // Try again is a single command: the failed entry isn't cleared first, and the action it sends
    // is the job's own, here the update.
    ASSERT_EQ(rig.core.sent.size(), 1u);
    EXPECT_EQ(rig.core.sent[0].command, vt::names::cmd::pcgames_update);
    EXPECT_EQ(rig.core.sent[0].args, (QJsonObject{{"store", "epic"}, {"id", "f"}}));

    m.act("gog", "r", "pause");
    m.act("steam", "p", "resume");
    m.act("epic", "q", "remove");
    m.act("epic", "d", "clear");
    m.clearAll();
    QStringList sent;
    for (const auto& s : rig.core.sent)
        sent << s.command + " " + s.args.value("id").toString();
    // Remove goes out as a cancel. Clearing one job and clearing all use the same command, and the
    // second has no id, hence the space at the end of the last text.
    EXPECT_EQ(sent, (QStringList{"pcgames.update f", "pcgames.pause r", "pcgames.resume p",
                                 "pcgames.cancel q", "pcgames.clearDownloads d",
                                 "pcgames.clearDownloads "}));
    // The page is opened without looking the game up, so an id that isn't in the queue works as
    // well.
    m.openGame("epic", "gone");
    EXPECT_EQ(rig.nav.pushed, (QStringList{"pc game epic gone"}));
}

TEST(PcDownloadsModel, TryAgainNeverSendsAnActionOutsideTheThree) {
    NavRig rig(QDateTime::currentDateTimeUtc());
    // The action comes from the core's data and must not choose the command freely: anything but
    // install, update and repair falls back to install.
    rig.core.lastValues["pcgames"] = object(R"({"downloads": [
        {"store": "epic", "id": "f", "status": "failed", "action": "uninstall"}]})");
    PcDownloadsModel m(rig.env);
    m.act("epic", "f", "retry");
    ASSERT_EQ(rig.core.sent.size(), 1u);
    EXPECT_EQ(rig.core.sent[0].command, names::cmd::pcgames_install);
}

TEST(PcDownloadsModel, TryAgainRunsTheFailedJobsOwnAction) {
    // The empty action stands for a job that doesn't say what it was, and such a job is installed
    // again.
    const std::pair<const char*, const char*> cases[] = {{"install", names::cmd::pcgames_install},
                                                         {"update", vt::names::cmd::pcgames_update},
                                                         {"repair", vt::names::cmd::pcgames_repair},
                                                         {"", names::cmd::pcgames_install}};
    for (const auto& [action, command] : cases) {
        NavRig rig(QDateTime::currentDateTimeUtc());
        // The bytes are kept in a named variable because constData points into them when the state
        // is read below.
        const auto state = QString(R"({"downloads": [{"store": "gog", "id": "f",)"
                                   R"( "status": "failed", "action": "%1"}]})")
                               .arg(action)
                               .toUtf8();
        rig.core.lastValues["pcgames"] = object(state.constData());
        PcDownloadsModel m(rig.env);
        m.act("gog", "f", "retry");
        ASSERT_EQ(rig.core.sent.size(), 1u) << action;
        EXPECT_EQ(rig.core.sent[0].command, command) << action;
    }
}

TEST(PcDownloadsModel, CancelAsksFirstAndAStalledJobSaysSo) {
    NavRig rig(QDateTime::currentDateTimeUtc());
    rig.core.lastValues["pcgames"] = object(kQueue);
    PcDownloadsModel m(rig.env);
    QSignalSpy asked(&m, &PcDownloadsModel::cancelRequested);
    m.act("steam", "p", "cancel");
    // Cancel on a started job only asks. The paused job counts as started, since its progress
    // would be lost.
    EXPECT_TRUE(rig.core.sent.empty());
    ASSERT_EQ(asked.count(), 1);
    // The question is the third argument here, while the game page's signal has it first.
    EXPECT_EQ(asked[0][2].toString(), "Cancel updating Pause?");
    m.cancel("steam", "p");
    ASSERT_EQ(rig.core.sent.size(), 1u);
    EXPECT_EQ(rig.core.sent[0].command, names::cmd::pcgames_cancel);

    // Finds a job's row by its id. An unknown id gives an empty text, which no expectation here
    // accepts.
    const auto line = [&](const char* id) {
        for (const auto& e : m.rows()->entries())
            if (e.data.value("id") == QLatin1String(id))
                return e.data.value("statusLine").toString();
        return QString();
    };
    EXPECT_EQ(line("n"), "Installing");
    // Stops a second short of the limit, so the line must not have changed yet. The next move
    // carries the clock over the limit and through a check.
    rig.clock.advanceMs(PcGamesStore::kStallMs - 1000);
    EXPECT_EQ(line("n"), "Installing");
    rig.clock.advanceMs(PcGamesStore::kStallCheckMs);
    EXPECT_EQ(line("n"), "Installing · stalled, no progress for a minute");
    // The stall note follows the action and comes before the figures, which stay as they last
    // were.
    EXPECT_EQ(line("r"), "Repairing · stalled, no progress for a minute  ·  42.5%  ·  1.2 GB  ·  "
                         "11.8 MB/s  ·  ETA 00:04:10");
    EXPECT_EQ(line("p"), "Paused · updating") << "a paused job is never stalled";
    // Progress moves: no longer stalled.
    QJsonObject moved = object(kQueue);
    QJsonArray jobs = moved["downloads"].toArray();
    QJsonObject r = jobs[1].toObject();
    // From 42.5 to 43: any movement ends the stall, and it doesn't have to be a large one.
    r["percent"] = 43.0;
    jobs[1] = r;
    moved["downloads"] = jobs;
    rig.core.emitEvent("pcgames", moved);
    // The 15 characters are "Repairing", the separator with its spaces and the first digit of the
    // percentage. That proves the note is gone without fixing how 43 is written.
    EXPECT_EQ(line("r").left(15), "Repairing  ·  4");
    // Stalling is kept for each job apart: a new state in which "r" moved doesn't help "n", which
    // is unchanged in it.
    EXPECT_EQ(line("n"), "Installing · stalled, no progress for a minute");
}

TEST(PcDownloadsModel, EmptyQueue) {
    NavRig rig(QDateTime::currentDateTimeUtc());
    // Built before any state has come. The count of 0 below also means that no group heading is
    // made for an empty group.
    PcDownloadsModel m(rig.env);
    EXPECT_TRUE(m.empty());
    EXPECT_FALSE(m.canClear());
    EXPECT_EQ(m.rows()->count(), 0);
}

} // namespace
} // namespace vt::pcgames
