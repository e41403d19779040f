// The settings sections, the search over the settings and the screen's state: the pending
// section, the mounted screen and the one section change.

#include "features/settings/settings_screen.h"
#include "features/settings/settings_search.h"
#include "features/settings/settings_sections.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace vt::settings {
namespace {

// Keeps the order searchSettings returns, so comparing these lists checks the ranking as well as
// the matches.
QStringList titles(const QString& query) {
    QStringList out;
    for (const SettingEntry& e : searchSettings(query))
        out << QString::fromUtf8(e.title);
    return out;
}

// `first` counts within the player rows, not within the whole table. Section 6 is the player's
// place in the rail, so moving sections means changing this number too.
QStringList playerRowsFrom(int first) {
    QStringList out;
    for (const SettingEntry& e : settingEntries())
        if (e.section == 6) out << QString::fromUtf8(e.title);
    return out.mid(first);
}

// A section's number is its place in this table. The other tests use the bare numbers (3 addons, 6
// player, 8 remotes, 9 display), so inserting or moving a row shifts them all.
TEST(SettingsSectionsTest, TheTableInRailOrderAndOnlyBuiltPagesLoad) {
    ASSERT_EQ(sections().size(), 12u);
    QStringList names;
    for (const auto& s : sections())
        names << QString::fromUtf8(s.name);
    EXPECT_EQ(names,
              QStringList({"account", "profiles", "home", "addons", "debrid", "tmdb", "player",
                           "integrations", "remotes", "display", "screensaver", "about"}));
    const QVariantMap addons = SettingsSections::row(3);
    EXPECT_EQ(addons.value("title"), "Addons");
    EXPECT_EQ(addons.value("subtitle"), "Catalogs & sources");
    EXPECT_EQ(addons.value("heading"), "Make Vantrel yours.");
    EXPECT_EQ(addons.value("page"), "AddonSettings");
    EXPECT_EQ(SettingsSections::row(10).value("heading"), "Beautiful when you're away.");
    EXPECT_EQ(SettingsSections::pageUrl(3).toString(),
              "qrc:/Vantrel/features/settings/AddonSettings.qml");
    EXPECT_EQ(SettingsSections::pageUrl(0).toString(),
              "qrc:/Vantrel/features/settings/AccountSettings.qml");
    // Names are matched exactly, case included. An unknown or empty name gives no section rather
    // than a default, and it is left to the caller to fall back.
    EXPECT_EQ(sectionNamed("player"), 6);
    EXPECT_EQ(sectionNamed("Player"), std::nullopt);
    EXPECT_EQ(sectionNamed(""), std::nullopt);
}

TEST(SettingsSearchTest, RanksByTitleThenTableOrder) {
    ASSERT_EQ(settingEntries().size(), 47);
    EXPECT_EQ(QString::fromUtf8(settingEntries()[34].keywords).split(' ').last(), "trakt.tv");

    // Titles beginning with the query come first (six, from "Subtitle size" to "Subtitle and audio
    // timing"), then those with it further in (four), and last the rows that match by something
    // other than their title.
    const QStringList sub = titles("sub");
    ASSERT_EQ(sub.size(), 21);
    EXPECT_EQ(sub.mid(0, 10),
              QStringList({"Subtitle size", "Subtitle colour", "Subtitle background",
                           "Subtitle position", "Subtitle language", "Subtitle and audio timing",
                           "Bold subtitles", "Remember subtitles for each show",
                           "Automatic subtitle sync", "AI subtitles for Live TV (Gemini)"}));
    // Nine of the ten titles above are player rows, while the Gemini one belongs to the
    // integrations, so removing it here changes nothing. That leaves 20 - 9 = 11 rows, and 10 + 11
    // makes the 21 results.
    QStringList rest = playerRowsFrom(0);
    for (const QString& t : sub.mid(0, 10))
        rest.removeAll(t);
    EXPECT_EQ(sub.mid(10), rest) << "the other eleven player rows, in table order";

    // The query's case does not matter. "Skip intro" is the one title match and leads, and the
    // other 19 player rows follow in table order.
    const QStringList skip = titles("SKIP");
    ASSERT_EQ(skip.size(), 20);
    EXPECT_EQ(skip.first(), "Skip intro");
    QStringList others = playerRowsFrom(0);
    others.removeAll("Skip intro");
    EXPECT_EQ(skip.mid(1), others);

    struct Case {
        const char* query;
        QStringList expected;
    };
    // Every word of the query must match, in any order: "size sub" finds "Subtitle size", while
    // "subtitle purple" finds nothing because of its second word. Runs of spaces and tabs only
    // separate words, and a query without words finds nothing instead of everything.
    const Case cases[] = {
        {"tv remote", {"Remotes"}},
        {"integrations",
         {"Trakt", "SIMKL", "AI subtitles for Live TV (Gemini)", "Discord status",
          "Ratings (MDBList)"}},
        {"subtitle purple", {}},
        {"xyz", {}},
        {"  \t ", {}},
        {"", {}},
        {"subtitle\t \tsize", {"Subtitle size"}},
        {"  night   MODE ", {"Night mode"}},
        {"size sub", {"Subtitle size"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(titles(QString::fromUtf8(c.query)), c.expected) << c.query;
}

TEST(SettingsScreenTest, PendingSectionAndMountedScreen) {
    SettingsHolder holder(nullptr);
    EXPECT_EQ(holder.current(), -1);
    // With no screen mounted the number is only kept as pending, and the next screen made on this
    // holder starts there.
    holder.open(9); // display, before any screen
    {
        SettingsScreenModel screen(holder);
        EXPECT_EQ(screen.section(), 9);
        EXPECT_EQ(holder.current(), 9);
        EXPECT_EQ(holder.currentName(), "display");
        // Opened by name: its page takes the focus once, when it shows.
        EXPECT_TRUE(screen.takeEntry());
        // Taking the entry uses it up, so a page shown again later does not pull the focus a
        // second time.
        EXPECT_FALSE(screen.takeEntry());
        screen.setSearchText("sub");
        int entries = 0;
        // Connected only now, so the count covers what happens to the mounted screen and not its
        // first opening.
        QObject::connect(&screen, &SettingsScreenModel::entryRequested, [&] { ++entries; });
        // Goes straight to the mounted screen and leaves the pending 9 alone, which is why the
        // screen made further down starts at 9 and not at 3.
        holder.open(3); // the mounted screen switches at once, its search emptied
        EXPECT_EQ(entries, 1);
        EXPECT_TRUE(screen.takeEntry());
        screen.open(4); // the rail's own choice: the focus stays on the rail
        EXPECT_FALSE(screen.takeEntry());
        EXPECT_EQ(entries, 1);
        holder.open(3);
        EXPECT_EQ(screen.searchText(), "");
        EXPECT_EQ(holder.current(), 3);
    }
    EXPECT_EQ(holder.current(), 3) << "kept after the screen went";
    EXPECT_EQ(holder.mounted(), nullptr);
    SettingsScreenModel later(holder);
    EXPECT_EQ(later.section(), 9) << "the pending section is never cleared";
    EXPECT_FALSE(later.takeEntry()) << "but its page is entered by the first screen only";

    // A screen going away clears the mounted screen only when it is still that one.
    auto* first = new SettingsScreenModel(holder);
    // The newest screen takes over as the mounted one. If the first one's destructor cleared the
    // holder without comparing, `second` would be lost here.
    SettingsScreenModel second(holder);
    delete first;
    EXPECT_EQ(holder.mounted(), &second);
}

// A wrong name replaces the earlier one and does not leave it standing: after "player" gave 6,
// "Player" gives the account section. Each screen here lives for one statement, so every check
// reads the pending section afresh.
TEST(SettingsScreenTest, TheSettingsOptionMatchesNamesExactly) {
    SettingsHolder holder(nullptr);
    holder.setPendingName("player");
    EXPECT_EQ(SettingsScreenModel(holder).section(), 6);
    holder.setPendingName("Player");
    EXPECT_EQ(SettingsScreenModel(holder).section(), kAccount);
    holder.setPendingName("addons");
    EXPECT_EQ(SettingsScreenModel(holder).section(), 3);
    holder.setPendingName("Addons");
    EXPECT_EQ(SettingsScreenModel(holder).section(), kAccount);
}

// Follows headerKey through a whole search: 0 at first, 1 when the search begins, still 1 as the
// query changes, and 2 when a result is opened. The key tells a new header from one whose text
// merely changed.
TEST(SettingsScreenTest, SearchHeaderAndOpeningAResult) {
    SettingsHolder holder(nullptr);
    SettingsScreenModel screen(holder);
    // The spies are set up before the first change, so the counts below start from nothing.
    QSignalSpy header(&screen, &SettingsScreenModel::headerChanged);
    QSignalSpy page(&screen, &SettingsScreenModel::pageChanged);
    EXPECT_EQ(screen.eyebrow(), "Account");
    EXPECT_EQ(screen.heading(), "Your account, everywhere.");

    screen.setSearchText("   ");
    EXPECT_FALSE(screen.searching()) << "blank text is no search";
    EXPECT_EQ(screen.heading(), "Your account, everywhere.");
    EXPECT_EQ(screen.headerKey(), 0);

    screen.setSearchText(" remote ");
    EXPECT_TRUE(screen.searching());
    EXPECT_EQ(screen.eyebrow(), "Search");
    // The heading shows the query without its outer spaces, though the box was given " remote ".
    EXPECT_EQ(screen.heading(), QString::fromUtf8("Settings matching \u201Cremote\u201D"));
    const int searchKey = screen.headerKey();
    EXPECT_EQ(searchKey, 1);
    screen.setSearchText(" remote k");
    EXPECT_EQ(screen.headerKey(), searchKey) << "a new query only replaces the heading";
    // Only the step into the search changed the page. The blank text before it and the longer
    // query after it must not notify, or the page would be rebuilt at each key typed.
    EXPECT_EQ(page.count(), 1);
    EXPECT_EQ(screen.noMatches(), "No settings match \"remote k\".");
    EXPECT_EQ(screen.resultItems()->count(), 0);

    screen.setSearchText("tv remote");
    ASSERT_EQ(screen.resultItems()->count(), 1);
    const QVariantMap result = screen.resultItems()->at(0);
    EXPECT_EQ(result.value("title"), "Remotes");
    // The subtitle is the name of the section the setting is in. Here it happens to equal the
    // title, as the setting and its section are both called Remotes.
    EXPECT_EQ(result.value("subtitle"), "Remotes");
    // The result carries its section as a number, 8, which goes back into open() unchanged.
    // Opening also ends the search, so the header returns to the section's own texts.
    screen.open(result.value("section").toInt());
    EXPECT_EQ(screen.section(), 8);
    EXPECT_EQ(screen.searchText(), "");
    EXPECT_EQ(screen.eyebrow(), "Remotes");
    EXPECT_EQ(screen.heading(), "Lean back and use a remote.");
    EXPECT_EQ(screen.headerKey(), searchKey + 1);
    EXPECT_EQ(holder.current(), 8);

    // The selected section again still empties the box.
    screen.setSearchText("remotes");
    // Section 8 is already selected, so a shortcut that returned early for an unchanged section
    // would leave the search on screen.
    screen.open(8);
    EXPECT_EQ(screen.searchText(), "");
    EXPECT_FALSE(screen.searching());
    EXPECT_EQ(screen.pageUrl().toString(), "qrc:/Vantrel/features/settings/RemoteSettings.qml");
    screen.open(3);
    EXPECT_EQ(screen.pageUrl().toString(), "qrc:/Vantrel/features/settings/AddonSettings.qml");
    EXPECT_GT(header.count(), 0);
}

} // namespace
} // namespace vt::settings
