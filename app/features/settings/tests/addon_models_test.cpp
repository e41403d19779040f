// The Add-ons page and the add-on browser on a fake core: installing by link, the rows and the
// manifests fetched for them, the sync note; the browser's filters, query, installs and set-up.

#include "features/settings/addon_browser_model.h"
#include "features/settings/addon_settings_model.h"
#include "input/web_links.h"
#include "testing/input_fakes.h"
#include "testing/signal_tally.h"
#include "vantrel_names.h"

#include <QJsonArray>
#include <functional>
#include <gtest/gtest.h>

namespace vt::settings {
namespace {

using input::test::FakeCore;

// Builds one entry of the "addons" event. The "manifest" key is added only when an object is
// passed; with the default it is absent, which is what makes the page fetch the manifest itself.
QJsonObject addon(const QString& url, const QString& name, QJsonValue manifest = {},
                  bool streams = true) {
    QJsonObject a{{"url", url}, {"displayName", name}, {"streamsEnabled", streams}};
    if (manifest.isObject()) a["manifest"] = manifest;
    return a;
}

// Replies to the first waiting call of `command` and leaves the others waiting. With two installs
// under way, the one sent first is answered first.
void answer(FakeCore& core, const QString& command, tl::expected<QJsonValue, QString> reply) {
    for (auto it = core.pending.begin(); it != core.pending.end(); ++it) {
        if (it->first != command) continue;
        // The callback is moved out and its entry erased before it runs. It may send another
        // request, which would change `pending` while `it` still points into it.
        auto done = std::move(it->second);
        core.pending.erase(it);
        done(std::move(reply));
        return;
    }
    // Reached when no call of that name was waiting. This marks the test as failed but lets it go
    // on, so later checks may fail as a result.
    ADD_FAILURE() << "no pending " << command.toStdString();
}

TEST(AddonSettingsTest, InstallByLink) {
    FakeCore core;
    AddonSettingsModel page(core);
    page.start();

    // A link of spaces only counts as blank, just like an empty one.
    for (const char* blank : {"", "   "}) {
        page.setLink(blank);
        page.install();
    }
    EXPECT_EQ(core.callsOf(vt::names::cmd::addons_install), 0) << "a blank link sends nothing";

    // The link is trimmed for the request, but the page does not judge the scheme: an ftp link is
    // sent and the core's refusal is what the user reads.
    page.setLink("  ftp://x/manifest.json ");
    page.install();
    EXPECT_TRUE(page.busy());
    EXPECT_EQ(page.installLabel(), QString::fromUtf8("Installing…"));
    page.install(); // Enter while busy
    // Still one call after the second `install()`, so the busy page ignored it. The assertion
    // stops the test here because `calls.back()` below needs an entry.
    ASSERT_EQ(core.callsOf(vt::names::cmd::addons_install), 1);
    EXPECT_EQ(core.calls.back().args.value("url"), "ftp://x/manifest.json");
    // The reply runs the page's callback at once, so its effects can be checked on the next line.
    answer(core, vt::names::cmd::addons_install,
           tl::unexpected(QString("Use an http(s) manifest link.")));
    EXPECT_FALSE(page.busy());
    EXPECT_EQ(page.message(), "Use an http(s) manifest link.");
    EXPECT_TRUE(page.messageIsError());
    EXPECT_EQ(page.link(), "  ftp://x/manifest.json ") << "a failure keeps the link";

    // No new link is set: the one kept after the failure is sent again.
    page.install();
    EXPECT_EQ(page.message(), "") << "a new install clears the message";
    // A refusal without any text gets the page's own sentence, so the message is not left blank.
    answer(core, vt::names::cmd::addons_install, tl::unexpected(QString()));
    EXPECT_EQ(page.message(), "That addon could not be installed.");

    page.setLink("https://a.example/manifest.json");
    page.install();
    // A null value is a normal success here: the reply carries no data, and the page shows its own
    // text and empties the link field.
    answer(core, vt::names::cmd::addons_install, QJsonValue());
    EXPECT_EQ(page.message(), "Addon installed.");
    EXPECT_FALSE(page.messageIsError());
    EXPECT_EQ(page.link(), "");
    EXPECT_EQ(page.items()->count(), 0) << "the list changes only with the next event";

    // A reply after the page went changes nothing (and does not crash).
    auto gone = std::make_unique<AddonSettingsModel>(core);
    // This model is never started, so installing must work without `start()`.
    gone->setLink("https://b.example/manifest.json");
    gone->install();
    // The core still holds the callback after the model is destroyed, so the callback has to find
    // out that the model is gone before touching it.
    gone.reset();
    answer(core, vt::names::cmd::addons_install, QJsonValue());
}

TEST(AddonSettingsTest, RowsFromTheEventAndEachManifestAskedOnce) {
    FakeCore core;
    // Set before `start()`, so the first rows come from the last value the core holds, without an
    // event.
    core.lastValues["addons"] = QJsonArray{
        addon("https://c.example/manifest.json", "Cinemeta",
              QJsonObject{{"name", "Cinemeta"}, {"version", ""}, {"description", "Titles"}}),
        addon("https://p.example/manifest.json", "p.example", {}, false),
        QJsonObject{{"displayName", "no url"}}};
    AddonSettingsModel page(core);
    page.start();
    // Three entries were given, but the one without a url is dropped from the rows and from the
    // count.
    EXPECT_EQ(page.installedTitle(), QString::fromUtf8("Installed · 2"));
    ASSERT_EQ(page.items()->count(), 2);
    QVariantMap first = page.items()->at(0);
    EXPECT_EQ(first.value("name"), "Cinemeta");
    EXPECT_EQ(first.value("version"), "") << "an empty version shows no v";
    // With an empty version the title is the name alone. Compare "Peer  v1.2.0" further down,
    // where the version follows two spaces.
    EXPECT_EQ(first.value("companionTitle"), "Cinemeta");
    EXPECT_EQ(first.value("first"), true);
    QVariantMap second = page.items()->at(1);
    // Until a manifest arrives, the name comes from "displayName" and the line shows the url in
    // place of a description.
    EXPECT_EQ(second.value("name"), "p.example");
    EXPECT_EQ(second.value("line"), "https://p.example/manifest.json");
    EXPECT_EQ(second.value("first"), false);
    EXPECT_EQ(second.value("streamsEnabled"), false);
    EXPECT_EQ(second.value("companionSubtitle"),
              QString::fromUtf8("https://p.example/manifest.json · Streams off"));

    // Only the add-on without a manifest is asked, once, even across events.
    ASSERT_EQ(core.callsOf(vt::names::cmd::addons_manifest), 1);
    EXPECT_EQ(core.calls.back().args.value("url"), "https://p.example/manifest.json");
    // The same list arrives while the first request is still unanswered, and that must not start a
    // second one.
    core.emitEvent("addons", core.lastValues["addons"]);
    EXPECT_EQ(core.callsOf(vt::names::cmd::addons_manifest), 1);
    answer(core, vt::names::cmd::addons_manifest,
           QJsonObject{{"name", "Peer"},
                       {"version", "1.2.0"},
                       {"description", "Streams"},
                       {"logo", "https://p.example/logo.png"}});
    // Read again because `second` is a copy of the row made before the reply. The reply updates
    // the row without a new event, and the manifest's name replaces "p.example".
    second = page.items()->at(1);
    EXPECT_EQ(second.value("name"), "Peer");
    EXPECT_EQ(second.value("companionTitle"), "Peer  v1.2.0");
    EXPECT_EQ(second.value("logo"), "https://p.example/logo.png");

    // A new add-on is asked for; a failed fetch is not asked again.
    QJsonArray more = core.lastValues["addons"].toArray();
    more.append(addon("https://n.example/manifest.json", "n.example"));
    // The p.example entry in this list still has no manifest, yet only n.example is asked for.
    // That makes two requests in all.
    core.emitEvent("addons", more);
    ASSERT_EQ(core.callsOf(vt::names::cmd::addons_manifest), 2);
    answer(core, vt::names::cmd::addons_manifest,
           tl::unexpected(QString("Could not reach the addon.")));
    // A url counts as asked whatever the outcome, so the failed one is not tried again with each
    // event and its row keeps the display name.
    core.emitEvent("addons", more);
    EXPECT_EQ(core.callsOf(vt::names::cmd::addons_manifest), 2);
    EXPECT_EQ(page.items()->at(2).value("name"), "n.example");

    // These three go out one way, so they are found in `core.sent` and not among the calls that
    // wait for a reply.
    page.moveUp("https://p.example/manifest.json");
    page.toggleStreams("https://p.example/manifest.json");
    page.remove("https://n.example/manifest.json");
    ASSERT_EQ(core.sent.size(), 3u);
    EXPECT_EQ(core.sent[0].command, vt::names::cmd::addons_moveUp);
    EXPECT_EQ(core.sent[1].command, vt::names::cmd::addons_toggleStreams);
    EXPECT_EQ(core.sent[2].command, vt::names::cmd::addons_remove);
    EXPECT_EQ(core.sent[2].args.value("url"), "https://n.example/manifest.json");
    EXPECT_EQ(page.items()->count(), 3) << "rows change only with the next event";
}

TEST(AddonSettingsTest, TheSyncNote) {
    FakeCore core;
    AddonSettingsModel page(core);
    page.start();
    // Before any account state arrives the note is its first sentence alone.
    EXPECT_EQ(page.syncNote(), "Stremio addons work here.");
    core.emitEvent("plenwick", QJsonObject{{"signedIn", true}});
    EXPECT_EQ(page.syncNote(), "Stremio addons work here. Your list syncs with plenwick.app.");
    // "connected" is the string "true" here, which does not count as connected, so the note stays
    // as it was.
    core.emitEvent("stremio", QJsonObject{{"connected", "true"}, {"email", "a@b.c"}});
    EXPECT_EQ(page.syncNote(), "Stremio addons work here. Your list syncs with plenwick.app.");
    // Signing out removes the sentence about plenwick.app, so the next note shows the Stremio one
    // alone, with the account's email in it.
    core.emitEvent("plenwick", QJsonObject{{"signedIn", false}});
    core.emitEvent("stremio", QJsonObject{{"connected", true}, {"email", "a@b.c"}});
    EXPECT_EQ(page.syncNote(), "Stremio addons work here. It also syncs with Stremio (a@b.c).");
}

// Each entry covers a case of its own. "Source One" can simply be installed. "Subs" is installed
// and also has a set-up page. "Needs setup" has a set-up address that is not a web address. "Bare"
// lacks a description, resources and the "installed" key. Tests refer to the entries by position,
// so their order matters.
QJsonArray catalogue() {
    return {
        QJsonObject{{"url", "https://s.example/manifest.json"},
                    {"name", "Source One"},
                    {"description", "Streams for films"},
                    {"resources", QJsonArray{"stream", "meta"}},
                    {"installed", false},
                    {"configure", false}},
        QJsonObject{{"url", "https://t.example/manifest.json"},
                    {"name", "Subs"},
                    {"resources", QJsonArray{"subtitles"}},
                    {"installed", true},
                    {"configure", true},
                    {"configureUrl", "https://t.example/configure"}},
        QJsonObject{{"url", "https://c.example/manifest.json"},
                    {"name", "Needs setup"},
                    {"description", "Catalogs of anime"},
                    {"resources", QJsonArray{"catalog"}},
                    {"configure", true},
                    {"configureUrl", "javascript:alert(1)"}},
        QJsonObject{{"url", "https://n.example/manifest.json"},
                    {"name", "Bare"},
                    {"configure", true},
                    {"configureUrl", "https://n.example/configure"}},
    };
}

// Reads the names from `rows()`, in the order shown, so a comparison checks the sorting as well as
// the filtering.
QStringList shownNames(const AddonBrowserModel& b) {
    QStringList out;
    for (const QVariant& r : b.rows())
        out << r.toMap().value("name").toString();
    return out;
}

TEST(AddonBrowserTest, LoadsOnceThenFiltersAndFinds) {
    FakeCore core;
    AddonBrowserModel browser(core, [](const QString&) { return true; });
    // Loading is already true before `load()` is called, so the view never has a moment with
    // neither a list nor a reason for its absence.
    EXPECT_TRUE(browser.loading());
    browser.load();
    // The second call comes while the first is unanswered and sends nothing.
    browser.load();
    EXPECT_EQ(core.callsOf(vt::names::cmd::addons_community), 1);
    EXPECT_TRUE(browser.loading());
    answer(core, vt::names::cmd::addons_community, catalogue());
    EXPECT_FALSE(browser.loading());
    EXPECT_EQ(browser.items()->count(), 4);

    struct Case {
        const char* filter;
        const char* query;
        QStringList names;
    };
    // The query is trimmed, compared without regard to case and looked for in the name and
    // description joined by a space. "Source One Streams for films" contains "one streams" but not
    // "streams one". Filter and query must both match, so "anime" finds nothing under "stream":
    // that word is in a catalog entry.
    const Case cases[] = {
        {"all", "", {"Source One", "Subs", "Needs setup", "Bare"}},
        {"stream", "", {"Source One"}},
        {"subtitles", "", {"Subs"}},
        {"catalog", "", {"Needs setup"}},
        {"all", "  FILMS ", {"Source One"}},
        {"all", "one streams", {"Source One"}}, // across the joining space
        {"all", "streams one", {}},             // several words as one piece
        {"all", "bare", {"Bare"}},              // no description: the name alone
        {"all", "bare ", {"Bare"}},
        {"stream", "anime", {}},
    };
    for (const Case& c : cases) {
        // The cases share one browser, so each sets both the filter and the query; otherwise the
        // previous case's value would still apply.
        browser.setFilter(c.filter);
        browser.setQuery(c.query);
        EXPECT_EQ(shownNames(browser), c.names) << c.filter << " / " << c.query;
        EXPECT_EQ(browser.noMatches(), c.names.isEmpty());
    }
}

TEST(AddonBrowserTest, ActionsInstallsAndSetUp) {
    FakeCore core;
    QStringList opened;
    input::WebLinks links(nullptr);
    // The sink refers to `opened`, which is declared before `links` and so outlives it.
    links.setSink([&](const QUrl& url) { opened << url.toString(); });
    AddonBrowserModel browser(core, [&](const QString& url) { return links.open(url); });
    browser.load();
    answer(core, vt::names::cmd::addons_community, catalogue());
    // Fetches the row anew at each use, so a check sees the current state. The positions follow
    // `catalogue()` while the filter shows everything.
    auto row = [&](int i) { return browser.items()->at(i); };
    EXPECT_EQ(row(0).value("action"), "install");
    EXPECT_EQ(row(1).value("action"), "installed") << "installed wins over set up";
    EXPECT_EQ(row(2).value("action"), "setup");
    EXPECT_EQ(row(1).value("line"), "https://t.example/manifest.json");

    // Set up hands the page to the opener, which takes only http(s) addresses.
    browser.setUp("https://n.example/manifest.json");
    // This entry's address is a javascript one. It is refused, so `opened` below holds only the
    // page from the call before.
    browser.setUp("https://c.example/manifest.json");
    EXPECT_EQ(opened, QStringList{"https://n.example/configure"});
    // Setting up only opens a page and must not install anything on the side.
    EXPECT_EQ(core.callsOf(vt::names::cmd::addons_install), 0);

    // Installs run side by side, one per url; a failure keeps its text until a success.
    browser.install("https://s.example/manifest.json");
    browser.install("https://s.example/manifest.json");
    // This row offers "setup", yet it can be installed too. The repeated s.example call above is
    // dropped, so three calls make two requests.
    browser.install("https://n.example/manifest.json");
    EXPECT_EQ(core.callsOf(vt::names::cmd::addons_install), 2);
    EXPECT_EQ(row(0).value("busy"), true);
    EXPECT_EQ(row(0).value("installLabel"), QString::fromUtf8("Installing…"));
    // Both installs are waiting, and this answers the one sent first, s.example. The n.example
    // request stays open.
    answer(core, vt::names::cmd::addons_install,
           tl::unexpected(QString("This link does not contain a valid addon manifest.")));
    EXPECT_EQ(row(0).value("busy"), false);
    EXPECT_EQ(row(0).value("action"), "install");
    EXPECT_EQ(row(0).value("failure"), "This link does not contain a valid addon manifest.");
    // Changing the filter rebuilds the shown rows, and the failure text has to survive that.
    browser.setFilter("stream");
    browser.setFilter("all");
    EXPECT_EQ(row(0).value("failure"), "This link does not contain a valid addon manifest.");
    // The new s.example request queues behind the open n.example one, so the first of the two
    // replies below goes to n.example and the second to s.example.
    browser.install("https://s.example/manifest.json");
    answer(core, vt::names::cmd::addons_install, QJsonValue()); // the earlier n.example call
    answer(core, vt::names::cmd::addons_install, QJsonValue());
    // The success reply alone turns the row to "installed"; no new list is loaded.
    EXPECT_EQ(row(0).value("action"), "installed");
    EXPECT_EQ(row(0).value("failure"), "");
    EXPECT_EQ(row(3).value("action"), "installed");
}

TEST(AddonBrowserTest, AFailedLoadShowsItsText) {
    FakeCore core;
    AddonBrowserModel browser(core, [](const QString&) { return true; });
    browser.load();
    answer(core, vt::names::cmd::addons_community,
           tl::unexpected(QString("Couldn't load the addon list. Try again in a moment.")));
    EXPECT_FALSE(browser.loading());
    EXPECT_EQ(browser.error(), "Couldn't load the addon list. Try again in a moment.");
    // The list is empty, but because the load failed: the error is shown and not the text for a
    // search without results.
    EXPECT_FALSE(browser.noMatches());
    EXPECT_EQ(browser.items()->count(), 0);
}

// Each part of the browser notifies when it changed, and only then.
TEST(AddonBrowserTest, EachPartNotifiesOnlyWhenItChanged) {
    FakeCore core;
    AddonBrowserModel browser(core, [](const QString&) { return true; });
    // Both models share one core. This one loads only in the last step, after the other's list has
    // been answered, so each reply reaches the right model.
    AddonBrowserModel failing(core, [](const QString&) { return true; });
    const QString community = names::cmd::addons_community;
    const QString install = names::cmd::addons_install;
    const QStringList parts{"loadChanged", "searchChanged", "rowsChanged"};
    struct Step {
        const char* name;
        AddonBrowserModel& model;
        std::function<void()> run;
        // Compared as a list, so a signal that fires twice has to be named twice.
        QStringList fired;
    };
    // The steps build on each other. The query "s" set before the list applies once it comes. The
    // "stream" filter then leaves only "Source One", which "so" still matches, so the rows stay
    // the same. Starting the load is silent because loading was already true.
    const Step steps[] = {
        {"a query before the list", browser, [&] { browser.setQuery("s"); }, {"searchChanged"}},
        {"the load starts", browser, [&] { browser.load(); }, {}},
        {"the list comes",
         browser,
         [&] { answer(core, community, catalogue()); },
         {"loadChanged", "rowsChanged"}},
        {"a filter",
         browser,
         [&] { browser.setFilter("stream"); },
         {"searchChanged", "rowsChanged"}},
        {"a query that keeps the rows",
         browser,
         [&] { browser.setQuery("so"); },
         {"searchChanged"}},
        {"the same query", browser, [&] { browser.setQuery("so"); }, {}},
        {"a query matching nothing",
         browser,
         [&] { browser.setQuery("zz"); },
         {"searchChanged", "rowsChanged"}},
        {"an install",
         browser,
         [&] {
             // The query "zz" had emptied the list, and clearing it brings "Source One" back under
             // the "stream" filter. That gives the first two signals; marking the row busy gives
             // the second "rowsChanged".
             browser.setQuery("");
             browser.install("https://s.example/manifest.json");
         },
         {"searchChanged", "rowsChanged", "rowsChanged"}},
        {"it is refused",
         browser,
         [&] { answer(core, install, tl::unexpected(QString("No."))); },
         {"rowsChanged"}},
        {"an install of no shown add-on",
         browser,
         [&] { browser.install("https://x.example"); },
         {}},
        {"a failed load",
         failing,
         [&] {
             // The load itself is silent, and the failed reply changes only the load state: there
             // were no rows before and there are none after.
             failing.load();
             answer(core, community, tl::unexpected(QString("Couldn't load.")));
         },
         {"loadChanged"}},
    };
    for (const Step& s : steps)
        EXPECT_EQ(vt::test::fired(s.model, parts, s.run), s.fired) << s.name;
}

} // namespace
} // namespace vt::settings
