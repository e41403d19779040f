// The title page's ratings row and the search tab's recent searches on the real core: the
// MDBList fake holds a film's seven ratings in shuffled order, the page shows them in the
// sources table's order; searches opened on the tab come back newest first in a later tab,
// survive in "prefs.json" and go with Clear. Every other web address points at a closed
// loopback port.

#include "bridge/core_bridge.h"
#include "bridge/qt_links.h"
#include "features/details/details_model.h"
#include "features/search/search_model.h"
#include "testing/input_fakes.h"
#include "testing/qt_app.h"
#include "tree_path.h"
#include "vantrel_names.h"

#include "http/endpoints.h"
#include "support/fake_mdblist.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

namespace vt {
namespace {

// The core's surroundings, made once for the process: one core runs per process.
struct Started {
    test::FakeMdbList mdblist;
    QTemporaryDir dir;
    std::unique_ptr<CoreLink> core;
    input::test::FakeClock clock;
    QStringList events; // every event's name and value as text

    Started() {
        for (const auto& entry : endpoints::table())
            ::setenv(("VANTREL_ENDPOINT_" + std::string(entry.name)).c_str(), "http://127.0.0.1:1",
                     1);
        mdblist.use_in_environment();
        qtApp();
        auto loaded =
            CoreBridge::instance()->load(QString::fromStdString(vt::test::tree_path(VT_STAGE_DIR)));
        EXPECT_TRUE(loaded) << loaded.error().toStdString();
        CoreBridge::instance()->start(QString::fromLatin1(CoreBridge::kPortName),
                                      dir.filePath("data"), dir.filePath("cache"));
        core = bridge::coreAdapter();
        QObject::connect(CoreBridge::instance(), &CoreBridge::event,
                         [this](const QString& name, const QJsonValue& value) {
                             events << name + " " + QJsonDocument(QJsonArray{value}).toJson();
                         });
    }

    tl::expected<QJsonValue, QString> call(const QString& name, const QJsonObject& args) {
        std::optional<tl::expected<QJsonValue, QString>> reply;
        core->call(name, args, [&](tl::expected<QJsonValue, QString> r) { reply = std::move(r); });
        EXPECT_TRUE(waitFor([&] { return reply.has_value(); }, 20000)) << name.toStdString();
        return reply ? *reply : tl::unexpected(QString("no reply"));
    }

    QJsonObject prefsFile() const {
        QFile file(dir.filePath("data/prefs.json"));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
};

Started& started() {
    static Started* s = new Started; // the core keeps running to the process's end
    // Never destroyed, so its folder goes at the exit.
    [[maybe_unused]] static const int removed = std::atexit([] { s->dir.remove(); });
    return *s;
}

QStringList ratingPills(details::DetailsModel& page) {
    QStringList out;
    for (const QVariant& pill : page.pills()) {
        const QVariantMap map = pill.toMap();
        if (map.value("kind") == "rating")
            out << map.value("label").toString() + " " + map.value("value").toString();
    }
    return out;
}

TEST(ExtrasOnCore, TheTitlePageShowsTheRatingsInTableOrder) {
    Started& s = started();
    const std::string key = "couch key+1";
    s.mdblist.accept(key);
    s.mdblist.title("movie", "tt0133093",
                    {{"trakt", "83"},
                     {"metacritic", "73"},
                     {"letterboxd", "4.2"},
                     {"tmdb", "82"},
                     {"popcorn", "85.5"},
                     {"tomatoes", "83", "https://rt.example/m/the_matrix"},
                     {"IMDb", "8.7"}});

    // A refused key first: its sentence, and nothing stored.
    testing::internal::CaptureStderr();
    auto refused = s.call(vt::names::cmd::mdblist_setKey, {{"key", "wrong key"}});
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().startsWith("MDBList didn't accept that key."))
        << refused.error().toStdString();
    ASSERT_TRUE(
        s.call(vt::names::cmd::mdblist_setKey, {{"key", " " + QString::fromStdString(key) + " "}}));
    const std::string log = testing::internal::GetCapturedStderr();
    for (const char* leak : {"couch key", "couch+key", "key%2B1", "wrong key", "wrong+key"}) {
        EXPECT_EQ(log.find(leak), std::string::npos) << log;
        for (const QString& event : s.events)
            EXPECT_FALSE(event.contains(QLatin1String(leak))) << event.toStdString();
    }
    EXPECT_EQ(s.mdblist.seen().back().query, "apikey=couch+key%2B1");
    EXPECT_EQ(s.call(vt::names::cmd::mdblist_status, {}).value().toObject(),
              (QJsonObject{{"hasKey", true}, {"ending", "ey+1"}}));

    details::DetailsModel page;
    page.setRoute("movie", "tt0133093",
                  {{"id", "tt0133093"}, {"type", "movie"}, {"name", "The Matrix"}}, 1);
    page.start();
    ASSERT_TRUE(waitFor([&] { return !ratingPills(page).isEmpty(); }, 15000));
    EXPECT_EQ(ratingPills(page),
              (QStringList{"IMDb 8.7", "Rotten Tomatoes 83%", "Audience 86%", "Metacritic 73%",
                           "Letterboxd 4.2", "TMDB 8.2", "Trakt 83%"}));

    // A second page of the same title is answered from the core's cache.
    details::DetailsModel again;
    again.setRoute("movie", "tt0133093", {{"id", "tt0133093"}, {"type", "movie"}}, 2);
    again.start();
    ASSERT_TRUE(waitFor([&] { return ratingPills(again).size() == 7; }, 15000));
    EXPECT_EQ(s.mdblist.count("/imdb/movie/tt0133093"), 1u);
}

TEST(ExtrasOnCore, RecentSearchesComeBackNewestFirstAndClear) {
    Started& s = started();
    {
        search::SearchModel tab(*s.core, s.clock, nullptr, QStringLiteral("US"));
        tab.start();
        // Searches come seconds apart; the core runs each call as a task of its own.
        for (const char* query : {"Dune", "Alien", "dune"}) {
            tab.set(query, true);
            tab.opened();
            ASSERT_TRUE(waitFor([&] {
                return s.call(vt::names::cmd::search_history, {}).value().toArray().first() ==
                       query;
            }));
        }
        EXPECT_EQ(tab.history(), (QStringList{"dune", "Alien"}));
    }
    // The core has them in the same order: a later tab shows them.
    search::SearchModel later(*s.core, s.clock, nullptr, QStringLiteral("US"));
    later.start();
    ASSERT_TRUE(waitFor([&] { return !later.history().isEmpty(); }, 15000));
    EXPECT_EQ(later.history(), (QStringList{"dune", "Alien"}));
    EXPECT_EQ(later.below(), "history");
    // The store's writer saves on its own thread.
    const auto saved = [&] { return s.prefsFile()["player"].toObject().value("_searchHistory"); };
    EXPECT_TRUE(waitFor([&] {
        return saved() == QJsonArray{"dune", "Alien"};
    })) << QJsonDocument(s.prefsFile()).toJson().toStdString();

    later.clearHistory();
    EXPECT_TRUE(later.history().isEmpty());
    ASSERT_TRUE(waitFor(
        [&] { return s.call(vt::names::cmd::search_history, {}).value() == QJsonArray(); }));
    search::SearchModel cleared(*s.core, s.clock, nullptr, QStringLiteral("US"));
    cleared.start();
    waitFor([] { return false; }, 500); // its "search.history" answers meanwhile
    EXPECT_TRUE(cleared.history().isEmpty());
    EXPECT_EQ(cleared.below(), "hint");
    EXPECT_TRUE(waitFor([&] { return saved().isUndefined(); }))
        << QJsonDocument(s.prefsFile()).toJson().toStdString();
}

} // namespace
} // namespace vt
