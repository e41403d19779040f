// The PC games state as the interface reads it: the lenient fields and the refused states, the
// job labels and the game's job, the size and play-time texts, the library's filter and sorts,
// and the store that follows the core (last value, reply, refusals, sign-in steps, ended games).

#include "features/pcgames/pc_data.h"
#include "features/pcgames/pc_games_store.h"
#include "testing/feature_fakes.h"
#include "testing/signal_tally.h"
#include "vantrel_names.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace vt::pcgames {
namespace {

// Text that isn't valid JSON, or whose top level isn't an object, comes out as an empty object. A
// typo in a test's state therefore reads as the empty state instead of failing here.
QJsonObject parse(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// A refused state is recorded as a failure and an empty PcData handed back, so the calling test
// runs on to its own checks. error() is only asked for when there is no value, as it may not be
// called otherwise.
PcData readOk(const char* text) {
    auto d = PcData::read(parse(text));
    EXPECT_TRUE(d.has_value()) << (d ? "" : d.error().toStdString()) << text;
    return d ? *d : PcData();
}

TEST(PcDataRead, EmptyObjectIsTheEmptyState) {
    const PcData d = readOk("{}");
    EXPECT_TRUE(d.stores().isEmpty());
    EXPECT_TRUE(d.games().isEmpty());
    EXPECT_TRUE(d.downloads().isEmpty());
    EXPECT_EQ(d.installDir(), "");
    // Null and not merely empty: no tool is being downloaded.
    EXPECT_TRUE(d.toolDownloading().isNull());
    EXPECT_FALSE(d.anySignedIn());
}

TEST(PcDataRead, LenientFieldsReadByTheirRules) {
    // Nearly every field here has the wrong JSON type or an odd value on purpose, and the state
    // must still be accepted as a whole. The checks below pin what each field falls back to.
    const PcData d = readOk(R"({"installDir": "/games", "toolDownloading": "legendary",
        "stores": [{"id": "epic", "name": "Epic Games", "signedIn": true, "refreshing": "true",
                    "user": 7, "error": "  "}],
        "games": [{"id": "a", "store": "epic", "title": "Alpha", "installed": 1,
                   "playing": "true", "updateAvailable": true, "installSize": "  2048 ",
                   "lastPlayed": 12.9, "minutesPlayed": [3], "version": 2, "artCover": {},
                   "storeUrl": null}],
        "downloads": [{"store": "epic", "id": "a", "title": "Alpha", "percent": 42.5,
                       "speed": null, "eta": false, "finished": 99}]})");
    ASSERT_EQ(d.stores().size(), 1);
    const PcStore& s = d.stores()[0];
    EXPECT_TRUE(s.signedIn);
    EXPECT_FALSE(s.refreshing) << "a switch is only the boolean true";
    // Texts that describe something take a number as its digits, here and in the game's version.
    EXPECT_EQ(s.user, "7");
    EXPECT_TRUE(s.error.isNull()) << "a blank text is none";
    ASSERT_EQ(d.games().size(), 1);
    const PcGame& g = d.games()[0];
    // The number 1 doesn't count as true either.
    EXPECT_FALSE(g.installed);
    EXPECT_FALSE(g.playing) << "\"true\" as text is not playing";
    EXPECT_TRUE(g.updateAvailable);
    // A number may come as text with spaces around it, unlike a job's percent, which is refused as
    // text.
    EXPECT_EQ(g.installSize, 2048);
    // 12.9 loses its fraction and isn't rounded up to 13.
    EXPECT_EQ(g.lastPlayed, 12);
    // A list can't be read as a number, so it counts as zero minutes.
    EXPECT_EQ(g.minutesPlayed, 0);
    EXPECT_EQ(g.version, "2");
    EXPECT_TRUE(g.artCover.isNull());
    EXPECT_TRUE(g.storeUrl.isNull());
    EXPECT_EQ(g.storeName(), "Epic Games");
    ASSERT_EQ(d.downloads().size(), 1);
    const PcDownload& j = d.downloads()[0];
    // The job names neither an action nor a status, so these two are the defaults for missing
    // fields.
    EXPECT_EQ(j.action, "install");
    EXPECT_EQ(j.status, "queued");
    EXPECT_EQ(j.percent, 42.5);
    // Null leaves the speed without a value, where the boolean true in the next test makes the
    // whole state refused.
    EXPECT_FALSE(j.speed.has_value());
    EXPECT_EQ(j.eta, "false");
    EXPECT_EQ(d.toolDownloading(), "legendary");
    EXPECT_EQ(d.installDir(), "/games");
}

// Each text breaks one rule: a wrong top level, a list that isn't one, an entry that isn't an
// object, or a field whose type is fixed. The fixed ones are a game's id, store and title, a
// store's name, and a job's status, action, percent and speed.
TEST(PcDataRead, StatesThatBreakARuleAreRefused) {
    for (const char* text :
         {R"([])", R"("state")", R"({"stores": {}})", R"({"games": "none"})",
          R"({"downloads": [1]})", R"({"games": [{"id": 5, "store": "epic", "title": "A"}]})",
          R"({"games": [{"id": "a", "store": true, "title": "A"}]})",
          R"({"games": [{"id": "a", "store": "epic", "title": 3}]})",
          R"({"stores": [{"id": "epic", "name": ["Epic"]}]})",
          R"({"downloads": [{"store": "epic", "id": "a", "status": 1}]})",
          R"({"downloads": [{"store": "epic", "id": "a", "action": {}}]})",
          R"({"downloads": [{"store": "epic", "id": "a", "percent": "42"}]})",
          R"({"downloads": [{"store": "epic", "id": "a", "speed": true}]})"}) {
        // The text is wrapped in a list and taken out again so that a bare text or list arrives at
        // read() as it is. parse() would turn both into an empty object, which is accepted.
        const QJsonValue v = QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
        auto d = PcData::read(v);
        EXPECT_FALSE(d.has_value()) << text;
        if (!d) {
            // A refusal has to carry a reason.
            EXPECT_FALSE(d.error().isEmpty()) << text;
        }
    }
    // Null is "absent" for every must rule.
    EXPECT_TRUE(PcData::read(parse(R"({"stores": null, "games": [{"id": null, "title": null}],
        "downloads": [{"status": null, "percent": null}]})"))
                    .has_value());
}

// A state read after another keeps its games' version while the games are the same, whether
// the list is equal as a whole or game by game, and takes another at any change of a game.
TEST(PcDataRead, TheGamesVersionMovesOnlyWhenAGameChanges) {
    // The state all the cases start from. Against it, the first case only adds a download, the
    // second renames a game, the third drops one and the fourth adds one. Only the first may keep
    // the version.
    const char* first = R"({"games":[{"store":"gog","id":"a","title":"A"},
                                      {"store":"gog","id":"b","title":"B"}]})";
    const struct {
        const char* state;
        bool sameVersion;
        const char* secondTitle;
    } cases[] = {
        {R"({"games":[{"store":"gog","id":"a","title":"A"},{"store":"gog","id":"b","title":"B"}],
             "downloads":[{"store":"gog","id":"a","status":"running","percent":5}]})",
         true, "B"},
        {R"({"games":[{"store":"gog","id":"a","title":"A"},{"store":"gog","id":"b","title":"B2"}]})",
         false, "B2"},
        {R"({"games":[{"store":"gog","id":"a","title":"A"}]})", false, nullptr},
        {R"({"games":[{"store":"gog","id":"a","title":"A"},{"store":"gog","id":"b","title":"B"},
                      {"store":"gog","id":"c","title":"C"}]})",
         false, "B"},
    };
    for (const auto& c : cases) {
        const PcData before = readOk(first);
        // The earlier state is handed in as the second argument; it is what the new games are
        // compared with.
        const auto after = PcData::read(parse(c.state), &before);
        ASSERT_TRUE(after.has_value()) << c.state;
        EXPECT_EQ(after->gamesVersion() == before.gamesVersion(), c.sameVersion) << c.state;
        // The case with a single game has no second title, and at(1) would be out of range there.
        if (c.secondTitle) {
            EXPECT_EQ(after->games().at(1).title, c.secondTitle) << c.state;
        }
        // Read once more after itself: the same games, the same version.
        const auto again = PcData::read(parse(c.state), &*after);
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->gamesVersion(), after->gamesVersion()) << c.state;
        EXPECT_EQ(again->games().size(), after->games().size());
    }
}

TEST(PcDataJobs, StatusLabelsAndOpen) {
    struct Case {
        const char* status;
        const char* action;
        const char* label;
        bool open;
    };
    // The action only matters while a job runs, and an unknown action reads as an install. An
    // unknown status is shown in its own words and counts as not open, so "stopped" can't hold a
    // game as busy.
    for (const Case& c :
         {Case{"running", "install", "Installing", true},
          Case{"running", "update", "Updating", true}, Case{"running", "repair", "Repairing", true},
          Case{"running", "other", "Installing", true}, Case{"queued", "update", "Queued", true},
          Case{"paused", "install", "Paused", true}, Case{"done", "install", "Completed", false},
          Case{"failed", "repair", "Failed", false},
          Case{"cancelled", "install", "Canceled", false},
          Case{"stopped", "install", "stopped", false}}) {
        PcDownload j;
        j.status = c.status;
        j.action = c.action;
        EXPECT_EQ(j.statusLabel(), c.label) << c.status << " " << c.action;
        EXPECT_EQ(j.open(), c.open) << c.status;
    }
}

TEST(PcDataJobs, DownloadForIsTheFirstOpenJobOfTheGame) {
    // Two games share the id "a" in different stores, so a match on the id alone would find the
    // wrong game or job.
    const PcData d = readOk(R"({"games": [{"id": "a", "store": "epic", "title": "A"},
                                          {"id": "a", "store": "gog", "title": "A"}],
        "downloads": [{"store": "epic", "id": "a", "status": "done"},
                      {"store": "epic", "id": "a", "status": "stopped"},
                      {"store": "gog", "id": "a", "status": "running", "title": "gog one"},
                      {"store": "epic", "id": "a", "status": "paused", "title": "first"},
                      {"store": "epic", "id": "a", "status": "queued", "title": "second"}]})");
    const PcDownload* job = d.downloadFor(*d.game("epic", "a"));
    ASSERT_NE(job, nullptr);
    // The done and stopped jobs aren't open and the running one is the other store's, which leaves
    // the paused job. The queued one after it is open too but comes later in the list.
    EXPECT_EQ(job->title, "first");
    // Running, paused and queued, over both stores.
    EXPECT_EQ(d.activeDownloads(), 3);
    EXPECT_EQ(d.game("steam", "a"), nullptr);

    // A failed job is still in the list but no longer open, so the game has no job.
    const PcData finished = readOk(R"({"games": [{"id": "a", "store": "epic", "title": "A"}],
        "downloads": [{"store": "epic", "id": "a", "status": "failed"}]})");
    EXPECT_EQ(finished.downloadFor(finished.games()[0]), nullptr);
}

TEST(PcTexts, Size) {
    constexpr qint64 kib = 1024, mib = kib * 1024, gib = mib * 1024;
    struct Case {
        std::optional<qint64> bytes;
        const char* text;
    };
    // The unit is picked from the bytes before rounding: one byte under a megabyte is still in KB
    // and rounds up to "1024 KB". KB and MB are whole numbers, so 1536 bytes, or 1.5 KB, gives "2
    // KB", while GB keeps one decimal. No size, zero and a negative size all give the dash.
    for (const Case& c : {Case{std::nullopt, "—"}, Case{0, "—"}, Case{-5, "—"}, Case{1, "1 byte"},
                          Case{300, "300 bytes"}, Case{kib - 1, "1023 bytes"}, Case{kib, "1 KB"},
                          Case{kib + kib / 2, "2 KB"}, Case{mib - 1, "1024 KB"}, Case{mib, "1 MB"},
                          Case{gib - 1, "1024 MB"}, Case{gib, "1.0 GB"},
                          Case{gib + gib / 2, "1.5 GB"}, Case{12 * gib, "12.0 GB"}})
        EXPECT_EQ(pcSize(c.bytes), c.text) << c.bytes.value_or(-1);
}

TEST(PcTexts, ToolAndTransportFailuresInPlainWords) {
    // A leading tag in brackets and the word "error:" are taken off, runs of spaces become one,
    // and what follows gets a capital. "exit 3" has nothing to take off and keeps its small
    // letter. Connection failures are replaced whole, and a tag with nothing after it leaves an
    // empty text.
    const std::pair<const char*, const char*> cases[] = {
        {"[DLManager] ERROR: something broke", "Something broke"},
        {"[cli] ERROR: the game failed to start", "The game failed to start"},
        {"error:  disk   full", "Disk full"},
        {"Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server",
         "There's no connection."},
        {"Could not resolve host: api.gog.com", "There's no connection."},
        {"Install the game first", "Install the game first"},
        {"exit 3", "exit 3"},
        {"[cli]", ""},
        {"", ""},
    };
    for (const auto& [text, plain] : cases)
        EXPECT_EQ(plainError(QString::fromUtf8(text)), QString::fromUtf8(plain)) << text;
    // A tool's raw text is one bounded line: cut at a word near the end, else at the limit.
    const QString raw(300, u'A');
    // The ellipsis counts towards the limit, so one letter fewer than the limit is kept. With no
    // space in the text there is no word to cut at.
    EXPECT_EQ(plainError(raw), QString(kPlainErrorChars - 1, u'A') + QChar(0x2026));
    QString words;
    while (words.size() < 300)
        words += QStringLiteral("chunk ");
    // Fifty times "chunk ", 300 characters. The cut falls after a whole word with the space
    // dropped, so the result may be shorter than the limit but never longer.
    const QString cut = plainError(words);
    EXPECT_LE(cut.size(), kPlainErrorChars);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("chunk") + QChar(0x2026))) << cut.toStdString();
}

TEST(PcTexts, Playtime) {
    struct Case {
        qint64 minutes;
        const char* text;
    };
    // Minutes are left out on the full hour, and hours below 60 minutes: 185 is 3 × 60 + 5, so "3
    // h 5 m played". Negative minutes count as none.
    for (const Case& c :
         {Case{0, "Not played yet"}, Case{-3, "Not played yet"}, Case{59, "59 m played"},
          Case{60, "1 h played"}, Case{61, "1 h 1 m played"}, Case{185, "3 h 5 m played"},
          Case{600, "10 h played"}})
        EXPECT_EQ(pcPlaytime(c.minutes), c.text) << c.minutes;
    // A short session: the last play is known, so it isn't "Not played yet".
    EXPECT_EQ(pcPlaytime(0, true), "Less than a minute played");
    // Knowing of a last play changes nothing once there are minutes to show.
    EXPECT_EQ(pcPlaytime(45, true), "45 m played");
    PcGame g;
    // Given a whole game, the function takes a last-played time other than zero as the sign that
    // it was played, though its minutes are still zero.
    g.lastPlayed = 1700000000;
    EXPECT_EQ(pcPlaytime(g), "Less than a minute played");
    g.lastPlayed = 0;
    EXPECT_EQ(pcPlaytime(g), "Not played yet");
}

// Keeps the order of the list, so one comparison checks both which games are shown and how they
// are sorted.
QStringList titles(const QList<PcGame>& games) {
    QStringList out;
    for (const PcGame& g : games)
        out << g.title;
    return out;
}

// Titles start with small and capital letters, games 1 and 4 share a play time, and game 3 has
// none. The sorts below depend on these three points.
const char* kLibrary = R"({"games": [
    {"id": "1", "store": "epic", "title": "quest of Zelos", "installed": true, "lastPlayed": 5},
    {"id": "2", "store": "gog", "title": "Arcadia", "lastPlayed": 9},
    {"id": "3", "store": "epic", "title": "Zebra", "installed": true},
    {"id": "4", "store": "steam", "title": "beacon", "lastPlayed": 5},
    {"id": "5", "store": "gog", "title": "Brass", "installed": true, "lastPlayed": 1}]})";

TEST(PcLibrary, FilterSearchAndSorts) {
    const PcData d = readOk(kLibrary);
    using L = QStringList;
    // Case is ignored: sorted by character code, "beacon" and "quest of Zelos" would come after
    // "Zebra".
    EXPECT_EQ(titles(shownGames(d, "", "all", false, PcSort::title)),
              (L{"Arcadia", "beacon", "Brass", "quest of Zelos", "Zebra"}));
    // Installed games first, then the others, each group by title.
    EXPECT_EQ(titles(shownGames(d, "", "all", false, PcSort::installed)),
              (L{"Brass", "quest of Zelos", "Zebra", "Arcadia", "beacon"}));
    // By play time downwards: 9, then the two at 5 in title order, then 1, with the game that was
    // never played at the end.
    EXPECT_EQ(titles(shownGames(d, "", "all", false, PcSort::recent)),
              (L{"Arcadia", "beacon", "quest of Zelos", "Brass", "Zebra"}));
    // The search text is trimmed and matched anywhere in the title without regard to case.
    EXPECT_EQ(titles(shownGames(d, "  ZEL ", "all", false, PcSort::title)), (L{"quest of Zelos"}));
    EXPECT_EQ(titles(shownGames(d, "zel", "all", false, PcSort::title)), (L{"quest of Zelos"}));
    EXPECT_EQ(titles(shownGames(d, "", "gog", false, PcSort::title)), (L{"Arcadia", "Brass"}));
    // The store and the installed switch narrow the list together: Arcadia is from the same store
    // but not installed.
    EXPECT_EQ(titles(shownGames(d, "", "gog", true, PcSort::title)), (L{"Brass"}));
    EXPECT_TRUE(shownGames(d, "", "amazon", false, PcSort::title).isEmpty());
    // Equal play dates by title; never-played games stay out.
    EXPECT_EQ(titles(recentlyPlayed(d)), (L{"Arcadia", "beacon", "quest of Zelos", "Brass"}));
    // Three steps lead back to the start, so the button that goes through the sorts has no dead
    // end.
    EXPECT_EQ(nextSort(nextSort(nextSort(PcSort::title))), PcSort::title);
    EXPECT_EQ(sortLabel(PcSort::title), "A–Z");
}

TEST(PcLibrary, RecentRowHoldsEightAtMost) {
    // Game i has play time i, so the newest is G12 and the eighth newest G05. The numbers are
    // padded to two digits.
    QJsonArray games;
    for (int i = 1; i <= 12; ++i)
        games.append(QJsonObject{{"id", QString::number(i)},
                                 {"store", "steam"},
                                 {"title", QStringLiteral("G%1").arg(i, 2, 10, QChar('0'))},
                                 {"lastPlayed", i}});
    auto d = PcData::read(QJsonObject{{"games", games}});
    ASSERT_TRUE(d);
    const QStringList recent = titles(recentlyPlayed(*d));
    EXPECT_EQ(recent.size(), 8);
    EXPECT_EQ(recent.first(), "G12");
    EXPECT_EQ(recent.last(), "G05");
}

// Counts how often the store asks for the window to come to the front.
class CountingHost final : public FeatureHost {
  public:
    void bringToFront() override { ++fronts; }
    int fronts = 0;
};

using Rig = test::FeatureRig<test::QuietNav, CountingHost>;

// States made with different titles differ in that one game's title and nothing else, which lets a
// test tell which of them the store holds.
QJsonObject oneStore(const char* title) {
    return QJsonObject{
        {"stores", QJsonArray{QJsonObject{{"id", "epic"}, {"name", "Epic"}, {"signedIn", true}}}},
        {"games", QJsonArray{QJsonObject{{"id", "a"}, {"store", "epic"}, {"title", title}}}}};
}

TEST(PcStateStore, FollowsLastValueReplyAndEventsRefusingBrokenStates) {
    Rig rig(QDateTime::currentDateTimeUtc());
    // Set before the store is made, because the store takes the last value up as it is
    // constructed.
    rig.core.lastValues["pcgames"] = oneStore("From last");
    PcGamesStore store(rig.env);
    // Listening starts after construction, so taking up the last value isn't among the changes
    // counted below.
    QSignalSpy changed(&store, &PcGamesStore::changed);
    ASSERT_EQ(store.data()->games().size(), 1);
    EXPECT_EQ(store.data()->games()[0].title, "From last");
    EXPECT_TRUE(store.anySignedIn());
    // The store asks for the state even though it already has a last value. The request stays
    // unanswered until further down, which makes its reply a late one.
    ASSERT_EQ(rig.core.callsOf(vt::names::cmd::pcgames_state), 1);

    rig.core.emitEvent("pcgames", oneStore("From event"));
    EXPECT_EQ(store.data()->games()[0].title, "From event");
    // A broken post and a late failed reply both leave the state as it was.
    rig.core.emitEvent("pcgames", QJsonObject{{"games", "oops"}});
    rig.core.emitEvent("pcgames", QJsonValue(3));
    ASSERT_TRUE(rig.core.answer(vt::names::cmd::pcgames_state,
                                tl::unexpected(QString("PC Games isn't ready"))));
    EXPECT_EQ(store.data()->games()[0].title, "From event");
    // Only the good event counts; the two broken posts and the failed reply must not announce a
    // change.
    EXPECT_EQ(changed.count(), 1);
    // The state names the store "Epic", so the label shown isn't taken from that name.
    EXPECT_EQ(store.stores().value(0).toMap().value("label"), "Epic Games");
}

// Every new state says changed(); the properties' groups notify only when their values moved.
TEST(PcStateStore, PropertyGroupsNotifyOnlyWhenTheirValuesMoved) {
    Rig rig(QDateTime::currentDateTimeUtc());
    // Gives the store a first state, so the first post differs from it only by the game's title.
    rig.core.lastValues["pcgames"] = oneStore("One");
    PcGamesStore store(rig.env);
    const QStringList parts{"changed", "storesChanged", "downloadsChanged"};
    const auto post = [&](QJsonObject state) {
        return test::fired(store, parts, [&] { rig.core.emitEvent("pcgames", state); });
    };
    EXPECT_EQ(post(oneStore("Renamed")), (QStringList{"changed"})) << "a game's record";
    // Begins from the state posted last, so the refreshing switch is the only difference.
    QJsonObject reading = oneStore("Renamed");
    reading["stores"] = QJsonArray{
        QJsonObject{{"id", "epic"}, {"name", "Epic"}, {"signedIn", true}, {"refreshing", true}}};
    EXPECT_EQ(post(reading), (QStringList{"changed", "storesChanged"}));
    // The refreshing store stays in the state. Were it dropped, storesChanged would fire here as
    // well.
    reading["downloads"] =
        QJsonArray{QJsonObject{{"store", "epic"}, {"id", "a"}, {"status", "running"}}};
    EXPECT_EQ(post(reading), (QStringList{"changed", "downloadsChanged"}));
}

TEST(PcStateStore, ReplyReplacesAndNeverMerges) {
    Rig rig(QDateTime::currentDateTimeUtc());
    PcGamesStore store(rig.env);
    EXPECT_FALSE(store.anySignedIn()) << "empty before the core's first state";
    rig.core.emitEvent("pcgames", oneStore("Event"));
    // The reply to the request made at construction arrives after the event and has no games in
    // it. The event's game must go, since a state is taken as a whole.
    ASSERT_TRUE(rig.core.answer(vt::names::cmd::pcgames_state,
                                QJsonValue(QJsonObject{{"installDir", "/g"}})));
    EXPECT_TRUE(store.data()->games().isEmpty());
    EXPECT_EQ(store.installDir(), "/g");
}

TEST(PcStateStore, RelaysSignInStepsAndEndedGames) {
    Rig rig(QDateTime::currentDateTimeUtc());
    PcGamesStore store(rig.env);
    QSignalSpy logins(&store, &PcGamesStore::logins);
    QSignalSpy errors(&store, &PcGamesStore::gameErrors);

    const QJsonObject qr{{"event", "qr"}, {"url", "https://s.team/q/1"}};
    rig.core.emitEvent("pcgamesLogin", qr);
    // The step is passed on as the core sent it, with all its fields.
    ASSERT_EQ(logins.count(), 1);
    EXPECT_EQ(logins[0][0].toJsonObject(), qr);

    // No error, a blank one and a null one all mean that the game ended normally: the window comes
    // forward and no error is raised.
    rig.core.emitEvent("pcgameEnded", QJsonObject{{"store", "epic"}, {"id", "a"}});
    rig.core.emitEvent("pcgameEnded", QJsonObject{{"store", "epic"}, {"id", "a"}, {"error", " "}});
    rig.core.emitEvent("pcgameEnded",
                       QJsonObject{{"store", "epic"}, {"id", "a"}, {"error", QJsonValue()}});
    EXPECT_EQ(rig.host.fronts, 3) << "every ended game brings the window to the front";
    EXPECT_EQ(errors.count(), 0);
    rig.core.emitEvent("pcgameEnded",
                       QJsonObject{{"store", "gog"}, {"id", "b"}, {"error", "exit code 3"}});
    EXPECT_EQ(rig.host.fronts, 4);
    // Only the game that ended with a real text raises an error, and the text arrives unchanged.
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors[0][0].toString(), "exit code 3");
}

} // namespace
} // namespace vt::pcgames
