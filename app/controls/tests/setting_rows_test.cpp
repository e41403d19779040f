// The shared settings rows without QML: how a page's rows gather into groups and card rows,
// which row an id runs, and what a choice shows and changes.

#include "controls/setting_rows.h"

#include <QSignalSpy>
#include <QVariantMap>
#include <gtest/gtest.h>

namespace vt::controls {
namespace {

using Value = SettingRows::Value;

// An index past the end gives an empty map, so a missing row fails an expectation instead of
// crashing the test.
QVariantMap at(const QVariantList& rows, int i) {
    return rows.value(i).toMap();
}

// Builds one page with a header and three groups, then reads back the nested maps. The groups
// differ in what they hold: cards of one kind, cards of two kinds, and a line followed by a card.
TEST(SettingRows, GroupsGatherTheirRowsAndCardsOfAKindShareARow) {
    SettingRows rows;
    QSignalSpy published(&rows, &SettingRows::rowsChanged);
    rows.begin();
    rows.header("Controls", "One controller", "remote", QColor("#107C10"), QColor("#0B5A0B"));
    rows.group("Controller set-up", "Pick one.");
    rows.choice("Automatic", "a", "star", true, [] {});
    rows.choice("By hand", "b", "touch", false, [] {});
    rows.group("Shader");
    rows.picture("Off", "", "qrc:/off.png", true, [] {});
    rows.picture("CRT", "", "", false, [] {});
    rows.choice("Odd one", "", "", false, [] {}); // another kind: a row of its own
    rows.group({});
    rows.info("Pause menu", "Esc", "pause");
    rows.choice("After a line", "", "", false, [] {});
    EXPECT_EQ(published.size(), 0) << "nothing shows before the page is published";
    rows.publish();
    ASSERT_EQ(published.size(), 1);

    const QVariantList top = rows.rows();
    // The header stands alone because it comes before the first group; with the three groups that
    // makes four rows.
    ASSERT_EQ(top.size(), 4);
    EXPECT_EQ(at(top, 0).value("type"), "header");
    EXPECT_EQ(at(top, 0).value("colorA").value<QColor>(), QColor("#107C10"));

    const QVariantMap setup = at(top, 1);
    EXPECT_EQ(setup.value("type"), "group");
    EXPECT_EQ(setup.value("footnote"), "Pick one.");
    EXPECT_TRUE(setup.value("plain").toBool()) << "cards only: no card around them";
    // Two choices in succession become one "cards" row holding two cards.
    const QVariantList setupRows = setup.value("rows").toList();
    ASSERT_EQ(setupRows.size(), 1);
    EXPECT_EQ(at(setupRows, 0).value("kind"), "choice");
    EXPECT_EQ(at(setupRows, 0).value("cards").toList().size(), 2);

    const QVariantList shaderRows = at(top, 2).value("rows").toList();
    // Three cards give two rows: the pictures share the first, and the choice, being of another
    // kind, starts the second.
    ASSERT_EQ(shaderRows.size(), 2);
    EXPECT_EQ(at(shaderRows, 0).value("kind"), "picture");
    EXPECT_EQ(at(shaderRows, 0).value("cards").toList().size(), 2);
    EXPECT_EQ(at(shaderRows, 1).value("kind"), "choice");

    const QVariantMap last = at(top, 3);
    // The info line alone is enough to make the group not plain, even with a card after it.
    EXPECT_FALSE(last.value("plain").toBool());
    const QVariantList lastRows = last.value("rows").toList();
    ASSERT_EQ(lastRows.size(), 2);
    EXPECT_FALSE(at(lastRows, 0).contains("id")) << "an info line does nothing";
    // The row before it is an info line, not cards, so the choice starts a row of its own.
    EXPECT_EQ(at(lastRows, 1).value("type"), "cards");

    // A page filled anew starts empty.
    rows.begin();
    // Only the notice may come out: neither the earlier rows nor the last open group carry over
    // into the new page.
    rows.notice("Only this.");
    rows.publish();
    ASSERT_EQ(rows.rows().size(), 1);
    EXPECT_EQ(at(rows.rows(), 0).value("type"), "notice");
}

// Ids count on through the whole page and don't restart in a group, so these four rows have 0, 1,
// 2 and 3. The callbacks write to a shared list, which shows which ran and in what order.
TEST(SettingRows, AnIdRunsItsOwnRowAcrossGroupsAndCards) {
    SettingRows rows;
    QStringList ran;
    bool lastOn = false;
    rows.begin();
    rows.group("A");
    rows.toggle("Switch", "", "", false, [&](bool on) {
        ran << "switch";
        lastOn = on;
    });
    rows.link("Link", "", "", [&] { ran << "link"; });
    rows.group("B");
    rows.choice("Card", "", "", false, [&] { ran << "card"; });
    rows.action("Update now", true, "", false, 0, [&] { ran << "action"; });
    rows.publish();

    const QVariantList a = at(rows.rows(), 0).value("rows").toList();
    const QVariantList b = at(rows.rows(), 1).value("rows").toList();
    // A card's id sits one level deeper than the others, inside the "cards" list of its row.
    const int ids[] = {at(a, 0).value("id").toInt(), at(a, 1).value("id").toInt(),
                       at(at(b, 0).value("cards").toList(), 0).value("id").toInt(),
                       at(b, 1).value("id").toInt()};
    for (int id : ids)
        rows.activate(id);
    EXPECT_EQ(ran, (QStringList{"switch", "link", "card", "action"}));
    EXPECT_TRUE(lastOn) << "a switch shown off is turned on";
    // Ids below and above the range are ignored, so the count stays at four.
    rows.activate(-1);
    rows.activate(99);
    EXPECT_EQ(ran.size(), 4);

    // An action that fills the page again under itself runs to its end.
    int runs = 0;
    rows.begin();
    // publish() inside the callback replaces the stored actions, this one included. The callback
    // survives because activate() runs a copy of it.
    rows.link("Again", "", "", [&] {
        ++runs;
        rows.begin();
        rows.link("Other", "", "", [] {});
        rows.publish();
    });
    rows.publish();
    rows.activate(0);
    EXPECT_EQ(runs, 1);
    // The page published from inside the callback is the one left showing.
    EXPECT_EQ(at(rows.rows(), 0).value("label"), "Other");
}

// Runs the same three options against a current value that is null, one that matches and one that
// no option has.
TEST(SettingRows, AChoiceShowsItsCurrentNameAndChangesOnlyToAnother) {
    const std::vector<SettingRows::Option> options{
        {std::nullopt, "Same as Basic", {}}, {"0", "Off", "none"}, {"8", "8 ms", "later"}};
    struct Case {
        Value current;
        const char* shown;
        int selected;
    };
    const Case cases[] = {
        {std::nullopt, "Same as Basic", 0},
        {"8", "8 ms", 2},
        {"5", "5", -1}, // no choice has it: the value as it is
    };
    for (const Case& c : cases) {
        SettingRows rows;
        QList<Value> changes;
        rows.begin();
        // The callback only records the value and doesn't refill the page, so the current value
        // stays the same for all the picks below.
        rows.select("Frame delay", "help", "timing", options, c.current,
                    [&](const Value& v) { changes << v; });
        rows.publish();
        const QVariantMap row = at(rows.rows(), 0);
        EXPECT_EQ(row.value("value").toString(), c.shown);
        EXPECT_EQ(row.value("selected").toInt(), c.selected);
        EXPECT_EQ(row.value("options").toList().size(), 3);
        EXPECT_EQ(at(row.value("options").toList(), 1).value("about"), "none");
        const int id = row.value("id").toInt();
        // Tries each option, the current one included, which must not call back.
        for (int option = 0; option < 3; ++option)
            rows.pick(id, option);
        // One past the last option, index 2, so it must change nothing.
        rows.pick(id, 3);
        // Works out the expected calls from the options: for "8" they are null and "0", while for
        // "5", which matches none, all three are expected.
        QList<Value> expected;
        for (const auto& o : options)
            if (o.id != c.current) expected << o.id;
        EXPECT_EQ(changes, expected) << c.shown;
    }
}

} // namespace
} // namespace vt::controls
