// Collections: the rails per profile and the page of one folder.

#include "features/collections/collection_model.h"
#include "features/collections/collections.h"
#include "testing/input_fakes.h"
#include "testing/signal_tally.h"
#include "vantrel_names.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace vt::collections {
namespace {

// Builds a profiles state in which "current" is the whole profile object, not its id; any argument
// but "a" makes b current.
QJsonObject profiles(const char* current) {
    const QJsonObject a{{"id", "a"}, {"name", "A"}, {"kids", false}};
    const QJsonObject b{{"id", "b"}, {"name", "B"}, {"kids", false}};
    return {{"list", QJsonArray{a, b}}, {"current", QString(current) == "a" ? a : b}};
}

// The title is derived from the key, so "r1" is titled "Rail r1".
QJsonObject rail(const char* key, QJsonArray folders) {
    return {{"key", key}, {"title", QString("Rail ") + key}, {"folders", folders}};
}

TEST(CollectionsTest, OneLoadPerProfileAndFailuresKeepTheRails) {
    input::test::FakeCore core;
    Collections c(core);
    c.start();
    const QJsonObject reply{
        {"rails",
         QJsonArray{rail("r1", {QJsonObject{{"id", "f1"}, {"title", "F"}}}), rail("empty", {})}}};
    // A reply scripted here is answered within the call, which is why the checks can follow the
    // event directly. It has to be set before the event that triggers the request.
    core.replies[vt::names::cmd::collections_list] = QJsonValue(reply);
    core.emitEvent("profiles", profiles("a"));
    // The second event for profile a finds loadedFor_ equal to "a" and raw_ filled, so load()
    // returns early and the count stays at one.
    core.emitEvent("profiles", profiles("a"));
    EXPECT_EQ(core.callsOf(vt::names::cmd::collections_list), 1);
    ASSERT_EQ(c.rails().size(), 1) << "a rail without folders is left out";
    EXPECT_EQ(c.rails()[0].toMap()["folders"].toList()[0].toMap()["id"].toString(), "f1");
    EXPECT_EQ(c.raw(), reply);

    core.replies[vt::names::cmd::collections_list] =
        tl::unexpected(QString("The core isn't started."));
    // The new profile id gets past the check in load(), so a second call goes out. Its failure
    // never reaches take(), and both the rails and raw keep what profile a's reply brought.
    core.emitEvent("profiles", profiles("b"));
    EXPECT_EQ(core.callsOf(vt::names::cmd::collections_list), 2);
    EXPECT_EQ(c.rails().size(), 1);
    EXPECT_EQ(c.raw(), reply);

    // A reply of the wrong shape replaces raw but not the rails.
    const QJsonObject odd{{"rails", QJsonArray{QJsonObject{{"title", "no key"}}}}, {"x", 1}};
    core.replies[vt::names::cmd::collections_list] = QJsonValue(odd);
    // refresh() skips the per-profile check, so the core is asked again although profile b is
    // still current.
    c.refresh();
    EXPECT_EQ(c.raw(), odd);
    EXPECT_EQ(c.rails().size(), 1);

    // Rails whose folders are all empty: nothing to show, raw keeps the reply.
    const QJsonObject bare{{"rails", QJsonArray{rail("e", {})}}};
    core.replies[vt::names::cmd::collections_list] = QJsonValue(bare);
    // railsOf() drops the rail without folders and returns an empty list, not nullopt, so this
    // time the old rails are replaced.
    c.refresh();
    EXPECT_TRUE(c.rails().isEmpty());
    EXPECT_EQ(c.raw(), bare);
}

// An empty type leaves the key out altogether. releaseInfo is a number, so the subtitle check
// below also covers its conversion to text.
QJsonObject item(const char* id, const char* type) {
    QJsonObject o{{"id", id}, {"name", id}, {"releaseInfo", 2020}};
    if (*type) o.insert("type", type);
    return o;
}

QStringList shownIds(CollectionModel& m) {
    QStringList out;
    for (const auto& e : m.shown()->entries())
        out << e.data.value("id").toString();
    return out;
}

TEST(CollectionPageTest, CountChipsAndFilters) {
    input::test::FakeCore core;
    CollectionModel m(core);
    m.setFolderId("f1");
    m.start();
    m.start();
    // No reply is scripted, so the request stays pending and the state before the answer can be
    // checked. The second start() must not add another one.
    ASSERT_EQ(core.pending.size(), 1u);
    EXPECT_EQ(core.calls[0].args, (QJsonObject{{"id", "f1"}}));
    EXPECT_FALSE(m.answered());
    EXPECT_EQ(m.emptyText(), "") << "the spinner shows";
    core.pending.front().second(QJsonValue(QJsonObject{
        {"items", QJsonArray{item("m1", "movie"), item("s1", "series"), item("c1", "channel")}},
        {"cover", "http://img/wide"}}));
    EXPECT_EQ(m.countText(), "3 titles");
    // s1 is the series, and m1 and c1 both count as other titles.
    EXPECT_TRUE(m.mixed());
    EXPECT_EQ(m.cover(), "http://img/wide");
    EXPECT_EQ(m.shown()->entries()[0].data.value("subtitle").toString(), "2020");
    m.setFilter("movie");
    EXPECT_EQ(shownIds(m), (QStringList{"m1", "c1"})) << "Movies keeps every kind but series";
    m.setFilter("series");
    EXPECT_EQ(shownIds(m), QStringList{"s1"});
    EXPECT_EQ(m.countText(), "3 titles") << "the count is of all items";
}

TEST(CollectionPageTest, OneTitleNoneAndFailure) {
    struct Case {
        tl::expected<QJsonValue, QString> reply;
        QString count, empty;
        bool mixed;
    };
    const QString nothing = "Nothing was found for this collection. If it uses an addon's "
                            "catalog, install that addon first.";
    // The first title has no type, so it counts as other and alone is not mixed. A reply without
    // "items" reads like one with an empty list. After a failure data_ stays unset, so the count
    // is empty instead of "0 titles".
    const QList<Case> cases{
        {QJsonValue(QJsonObject{{"items", QJsonArray{item("m", "")}}}), "1 title", "", false},
        {QJsonValue(QJsonObject{{"items", QJsonArray{}}}), "0 titles", nothing, false},
        {QJsonValue(QJsonObject{}), "0 titles", nothing, false},
        {tl::unexpected(QString("That collection is gone.")), "", "That collection is gone.",
         false},
    };
    for (const Case& c : cases) {
        input::test::FakeCore core;
        core.replies[vt::names::cmd::collections_folder] = c.reply;
        CollectionModel m(core);
        m.start();
        EXPECT_EQ(m.countText(), c.count);
        EXPECT_EQ(m.emptyText(), c.empty);
        EXPECT_EQ(m.mixed(), c.mixed);
    }
}

TEST(CollectionPageTest, EachPartNotifiesOnlyWhenItChanged) {
    input::test::FakeCore core;
    CollectionModel m(core);
    const QStringList parts{"routeChanged", "folderChanged", "statusChanged", "filterChanged"};
    // Answers the one pending request by hand. The callback is taken out before the list is
    // cleared, and ASSERT_EQ needs the lambda to return void.
    const auto answer = [&](tl::expected<QJsonValue, QString> reply) {
        ASSERT_EQ(core.pending.size(), 1u);
        auto done = core.pending.front().second;
        core.pending.clear();
        done(reply);
    };
    struct Step {
        const char* name;
        std::function<void()> run;
        QStringList fired;
    };
    // The steps share one model and build on each other, so their order matters. Asking changes no
    // value and fires nothing. The answer moves the count from empty to "2 titles" and answered
    // from false to true. "series" keeps both titles, so only the filter fires, while "movie"
    // empties the grid and brings up the empty text. Expected names follow the order of parts:
    // setFilter() itself emits filterChanged before statusChanged.
    const Step steps[] = {
        {"the folder", [&] { m.setFolderId("f1"); }, {"routeChanged"}},
        {"the same folder", [&] { m.setFolderId("f1"); }, {}},
        {"the question", [&] { m.start(); }, {}},
        {"the answer",
         [&] {
             answer(QJsonValue(
                 QJsonObject{{"items", QJsonArray{item("s1", "series"), item("s2", "series")}},
                             {"description", "Shows"}}));
         },
         {"folderChanged", "statusChanged"}},
        {"a kind with titles", [&] { m.setFilter("series"); }, {"filterChanged"}},
        {"the same kind", [&] { m.setFilter("series"); }, {}},
        {"a kind without titles",
         [&] { m.setFilter("movie"); },
         {"statusChanged", "filterChanged"}},
    };
    for (const Step& s : steps)
        EXPECT_EQ(vt::test::fired(m, parts, s.run), s.fired) << s.name;

    // A failure is the page's status alone: the folder's record stays empty.
    input::test::FakeCore failing;
    failing.replies[vt::names::cmd::collections_folder] =
        tl::unexpected(QString("That collection is gone."));
    CollectionModel gone(failing);
    // Only error_ and the empty text move here, and both belong to the status group.
    EXPECT_EQ(vt::test::fired(gone, parts, [&] { gone.start(); }), QStringList{"statusChanged"});
}

} // namespace
} // namespace vt::collections
