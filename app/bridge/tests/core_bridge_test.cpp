// The core bridge against the fake core library, and against the real one when it is built.
#include "bridge/core_bridge.h"
#include "testing/qt_app.h"
#include "testing/tree_path_qt.h"
#include "vantrel_names.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds a raw core message for receive(). As used below, "t" is "r" for a reply, with "id", "ok"
// and "v" or "e", and "e" for an event, with its name in "n" and its value in "v".
QByteArray text(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// EXPECT only records a wait that ran out, so result() is still reached and blocks until the
// future finishes. A failed call rethrows its error here.
QJsonValue resultOf(QFuture<QJsonValue> f) {
    EXPECT_TRUE(waitFor([&] { return f.isFinished(); }));
    return f.result();
}

// Turns a CoreError into its sentence. A call that succeeds gives a marker text instead, so a
// comparison with the expected sentence fails readably.
QString errorOf(QFuture<QJsonValue> f) {
    EXPECT_TRUE(waitFor([&] { return f.isFinished(); }));
    try {
        f.result();
    } catch (const CoreError& e) {
        return e.message();
    }
    return QStringLiteral("(no failure)");
}

// Each test gets its own bridge and folder, so request numbers start at 1 and the hand-written
// replies can name their ids outright.
class CoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        qtApp();
        ASSERT_TRUE(core.load(vt::testing::treePath(VT_FAKE_CORE_DIR)).has_value());
        ASSERT_TRUE(core.start(QString::fromLatin1(CoreBridge::kPortName), dir.filePath("data"),
                               dir.filePath("cache")));
    }
    // Drains what the core has posted so far.
    void settle() { QCoreApplication::processEvents(); }
    // Declared before the bridge, and so destroyed after it: the data and cache folders exist for
    // as long as the bridge does.
    QTemporaryDir dir;
    CoreBridge core{nullptr};
};

TEST_F(CoreTest, StartsTheCoreWithDataFirstAndNumbersRequestsFromOne) {
    // Reading the number doesn't use it up: the stats call below takes 1 and the echo call 2,
    // which leaves 3 at the end.
    EXPECT_EQ(core.nextRequestId(), 1);
    QJsonObject stats = resultOf(core.call("fake.stats")).toObject();
    QJsonArray init = stats["lastInit"].toArray();
    EXPECT_EQ(init[0].toInt(), 1); // the port "vantrel-core"
    EXPECT_EQ(init[1].toString(), dir.filePath("data"));
    EXPECT_EQ(init[2].toString(), dir.filePath("cache"));
    EXPECT_EQ(init[3].toString(), "0.3.12");
    EXPECT_EQ(core.nextRequestId(), 2);
    EXPECT_EQ(resultOf(core.call("fake.echo", {{"a", 1}})).toObject()["a"].toInt(), 1);
    EXPECT_EQ(core.nextRequestId(), 3);
}

TEST_F(CoreTest, FailedRepliesCarryTheCoreSentenceOrTheGeneralOne) {
    EXPECT_EQ(errorOf(core.call("fake.fail")), "Something went wrong.");
    EXPECT_EQ(errorOf(core.call("fake.fail", {{"e", "No party"}})), "No party");
    // A null "e" counts as no sentence, just like the missing one in the first case.
    EXPECT_EQ(errorOf(core.call("fake.fail", {{"e", QJsonValue::Null}})), "Something went wrong.");
    EXPECT_EQ(errorOf(core.call("no.such")), "unknown method no.such");
}

// The test plays the core here: both calls stay open until receive() is given a reply with their
// id. If the second reply to id 1 were honoured, the first call would end as a failure instead of
// null.
TEST_F(CoreTest, OkWithoutValueCompletesWithNullAndStrayRepliesChangeNothing) {
    auto first = core.call("fake.silent");  // request 1
    auto second = core.call("fake.silent"); // request 2
    core.receive(text({{"t", "r"}, {"id", 1}, {"ok", true}}));
    core.receive(text({{"t", "r"}, {"id", 1}, {"ok", false}, {"e", "late"}})); // already answered
    core.receive(text({{"t", "r"}, {"id", 99}, {"ok", true}, {"v", 5}}));      // never sent
    EXPECT_TRUE(resultOf(first).isNull());
    EXPECT_FALSE(second.isFinished());
    // The text "yes" isn't the JSON value true, so the reply is a failure in spite of its "v";
    // having no "e", it gets the general sentence.
    core.receive(text({{"t", "r"}, {"id", 2}, {"ok", "yes"}, {"v", 5}})); // ok must be exactly true
    EXPECT_EQ(errorOf(second), "Something went wrong.");
}

// All three messages are handed over before the wait. The expected order puts the completion
// between the two listener calls, so a reply's continuation must run before the next event is
// delivered.
TEST_F(CoreTest, ListenersRunInsideDeliveryAndCompletionsAfterIt) {
    std::vector<QString> order;
    core.on("x", [&](const QJsonValue& v) {
        order.push_back("listener " + QString::number(v.toInt()));
    });
    auto call = core.call("fake.silent");
    call.then([&](QJsonValue) { order.push_back("completion"); });
    core.receive(text({{"t", "e"}, {"n", "x"}, {"v", 1}}));
    core.receive(text({{"t", "r"}, {"id", 1}, {"ok", true}}));
    core.receive(text({{"t", "e"}, {"n", "x"}, {"v", 2}}));
    ASSERT_TRUE(waitFor([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<QString>{"listener 1", "completion", "listener 2"}));
}

// The first event arrives with no listener registered and must still be kept for last(). Listeners
// added afterwards see only the 7; a replay of the stored array would add a 0 to seenA, since
// toInt() gives 0 for an array.
TEST_F(CoreTest, LastKeepsEventsNobodyHeardAndLateListenersSeeOnlyLaterOnes) {
    core.receive(text({{"t", "e"}, {"n", "remotes"}, {"v", QJsonArray{1, 2}}}));
    ASSERT_TRUE(waitFor([&] { return core.last(vt::names::event::remotes).has_value(); }));
    EXPECT_EQ(core.last(vt::names::event::remotes)->toArray().size(), 2);
    EXPECT_FALSE(core.last("other").has_value());

    std::vector<int> seenA, seenB;
    std::vector<bool> lastVisible;
    core.on(vt::names::event::remotes, [&](const QJsonValue& v) {
        seenA.push_back(v.toInt());
        // Read from inside the listener: the new value must be stored before the listeners are
        // called, not after.
        lastVisible.push_back(core.last(vt::names::event::remotes) == v);
    });
    // Registered between the two recording listeners, so seenB shows that an exception from one
    // doesn't keep the event from the next.
    core.on(vt::names::event::remotes,
            [&](const QJsonValue&) { throw std::runtime_error("listener fault"); });
    core.on(vt::names::event::remotes, [&](const QJsonValue& v) { seenB.push_back(v.toInt()); });
    core.receive(text({{"t", "e"}, {"n", "remotes"}, {"v", 7}}));
    ASSERT_TRUE(waitFor([&] { return seenB.size() == 1; }));
    EXPECT_EQ(seenA, std::vector<int>{7});
    EXPECT_EQ(seenB, std::vector<int>{7});
    EXPECT_EQ(lastVisible, std::vector<bool>{true});
}

// Three messages are bad in different ways: not JSON at all, an array instead of an object, and an
// event whose name is a number. The good one comes last, so its arrival shows that none of them
// stopped the delivery.
TEST_F(CoreTest, BadMessagesAreDroppedAndTheNextOnesStillArrive) {
    std::vector<QJsonValue> seen;
    core.on("ok", [&](const QJsonValue& v) { seen.push_back(v); });
    core.receive("not json");
    core.receive("[1,2]");
    core.receive(text({{"t", "e"}, {"n", 5}, {"v", 1}}));
    core.receive(text({{"t", "e"}, {"n", "ok"}})); // no value: null
    ASSERT_TRUE(waitFor([&] { return seen.size() == 1; }));
    EXPECT_TRUE(seen[0].isNull());
}

// The fake core is given 50 complete messages as texts to post. The reply is the only thing waited
// for, so finding all 50 events at that point shows that they were delivered ahead of it.
TEST_F(CoreTest, EventsPostedFromTheCoreThreadArriveInOrderBeforeTheReply) {
    std::vector<int> seen;
    core.on("n", [&](const QJsonValue& v) { seen.push_back(v.toInt()); });
    QJsonArray texts;
    for (int i = 0; i < 50; ++i)
        texts.append(QString::fromUtf8(text({{"t", "e"}, {"n", "n"}, {"v", i}})));
    auto done = core.call("fake.post", {{"texts", texts}});
    resultOf(done);
    // Fatal on a wrong count, because the loop below would otherwise index past the end.
    ASSERT_EQ(seen.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(seen[size_t(i)], i);
}

TEST(CoreLoad, AMissingLibraryFailsWithTheLoaderError) {
    qtApp();
    QTemporaryDir empty;
    CoreBridge core{nullptr};
    auto loaded = core.load(empty.path());
    ASSERT_FALSE(loaded.has_value());
    EXPECT_FALSE(loaded.error().isEmpty());
    // A call on a bridge that never started must give a future that fails, not one that stays
    // open.
    EXPECT_EQ(errorOf(core.call("x")), "The core isn't started.");
    // Started beside the interface, the binding still fails at once.
    CoreBridge beside{nullptr};
    // The folders go cache first, then data, the reverse of start(); the library's folder comes
    // last.
    auto besideLoaded =
        beside.initInBackground(empty.filePath("c"), empty.filePath("d"), empty.path());
    ASSERT_FALSE(besideLoaded.has_value());
    EXPECT_EQ(besideLoaded.error(), loaded.error());
    EXPECT_EQ(errorOf(beside.call("x")), "The core isn't started.");
    EXPECT_FALSE(beside.started());
}

// vt_init on a thread of its own: a call made while it runs reaches the core only once it has
// returned, and the bridge is started from then on.
TEST(CoreBackgroundStart, ACallMadeWhileTheCoreStartsWaitsForItsStart) {
    qtApp();
    QTemporaryDir dir;
    qputenv("VT_FAKE_CORE_INIT_MS", "300");
    CoreBridge core{nullptr};
    ASSERT_TRUE(core.initInBackground(dir.filePath("cache"), dir.filePath("data"),
                                      vt::testing::treePath(VT_FAKE_CORE_DIR)));
    // Made without waiting for the start. The recorded folders in its answer show that the core
    // had been initialised by the time it handled the call.
    auto stats = core.call("fake.stats");
    qunsetenv("VT_FAKE_CORE_INIT_MS");
    // Checked before the reply is waited for, so the bridge must already count as started here.
    EXPECT_TRUE(core.started());
    const QJsonArray init = resultOf(stats).toObject()["lastInit"].toArray();
    // The core still receives data before cache, although the call above passes them the other way
    // round.
    EXPECT_EQ(init[1].toString(), dir.filePath("data"));
    EXPECT_EQ(init[2].toString(), dir.filePath("cache"));
    EXPECT_EQ(resultOf(core.call("fake.echo", {{"a", 1}})).toObject()["a"].toInt(), 1);
}

// The real core, when this build has it: unknown commands and request numbering.
TEST(RealCore, AnswersAnUnknownCommand) {
    // The environment variable overrides the folder set at build time.
    QString stage = qEnvironmentVariable("VT_STAGE_DIR", vt::testing::treePath(VT_STAGE_DIR));
    if (!QFileInfo::exists(stage + "/libvantrel_core.so"))
        GTEST_SKIP() << "the core library isn't built";
    qtApp();
    QTemporaryDir dir;
    CoreBridge core{nullptr};
    ASSERT_TRUE(core.load(stage).has_value());
    ASSERT_TRUE(core.start(QString::fromLatin1(CoreBridge::kPortName), dir.filePath("data"),
                           dir.filePath("cache")));
    EXPECT_EQ(core.nextRequestId(), 1);
    auto reply = core.call("no.such.command");
    // A longer limit for the real library. It is fatal when it runs out, since errorOf() would
    // otherwise block on the unfinished reply.
    ASSERT_TRUE(waitFor([&] { return reply.isFinished(); }, 15000));
    QString error = errorOf(reply);
    // The same wording is expected of the fake core above, which keeps the two in step.
    EXPECT_EQ(error, "unknown method no.such.command");
}

} // namespace
