// The Stores page's model on the scripted core: each card's texts from the state, the commands
// each button sends (none from "Refreshing…"), Steam's dialog against the other stores' web
// sign-in, and the folder picker's cancel and answer.

#include "features/pcgames/pc_stores_model.h"
#include "features/pcgames/pc_stores_routes.h"
#include "vantrel_names.h"

#include "testing/feature_fakes.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace vt::pcgames {
namespace {

// Runs a PcStoresModel without a window, between a scripted core and a navigator that records what
// it is given. The Stores fixture posts a first "pcgames" state before it builds the model, and
// tests change it by posting further events. What the model does is then read from the commands
// the fake core kept, the routes PushNav kept and the callback the fixture caught from the folder
// picker. Tests address cards by index, so the order of the stores in the state matters.
class PushNav final : public test::QuietNav {
  public:
    // Takes ownership of the raw pointer, so a pushed route stays alive for a test to read its
    // kind and identity.
    void push(AppRoute* route) override { pushed.emplace_back(route); }
    std::vector<std::unique_ptr<AppRoute>> pushed;
};

// The id and name go in last, so they replace the same keys in more; a key not given stays absent
// rather than false or null.
QJsonObject store(const char* id, const char* name, QJsonObject more = {}) {
    more.insert("id", id);
    more.insert("name", name);
    return more;
}

// Each store brings a different case: epic an error while signed out, gog a sign-in with a null
// user, amazon a named user and the refreshing flag, steam a tool that isn't ready.
QJsonObject state(bool amazonRefreshing) {
    return {
        {"stores",
         QJsonArray{store("epic", "Epic Games", {{"error", "legendary: ERROR: token expired"}}),
                    store("gog", "GOG", {{"signedIn", true}, {"user", QJsonValue()}}),
                    store("amazon", "Amazon Games",
                          {{"signedIn", true}, {"user", "Ann"}, {"refreshing", amazonRefreshing}}),
                    store("steam", "Steam", {{"toolReady", false}})}},
        {"games", QJsonArray{}},
        {"downloads", QJsonArray{}},
        {"installDir", "/home/ann/Games/Vantrel"},
        {"toolDownloading", "aurelia"}};
}

struct Stores {
    test::FeatureRig<PushNav> rig{QDateTime::currentDateTime()};
    QStringList pickedFrom;
    // Empty until pickFolder runs; each new pick replaces the callback of the one before.
    std::function<void(std::optional<QString>)> answer;
    // Declared after rig, so it is destroyed first, while the environment it was built on still
    // exists.
    std::unique_ptr<PcStoresModel> model;
    Stores() {
        rig.core.emitEvent("pcgames", state(true));
        // The picker returns without answering, as an open dialog would; the test calls answer
        // when it chooses.
        model = std::make_unique<PcStoresModel>(rig.env, [this](const QString& current, auto done) {
            pickedFrom << current;
            answer = std::move(done);
        });
    }
    // An index out of range gives an empty map, so a missing card fails the comparisons instead of
    // crashing.
    QVariantMap card(int i) const { return model->stores().value(i).toMap(); }
    int sent(const char* command) const { return rig.core.sentCount(command); }
};

TEST(PcStores, CardsFollowTheState) {
    Stores s;
    ASSERT_EQ(s.model->stores().size(), 4);
    const struct {
        const char* id;
        const char* dot;
        const char* status;
        bool signedIn;
        const char* error;
    } cards[] = {
        {"epic", "#2A2A2A", "Not signed in", false, "legendary: ERROR: token expired"},
        {"gog", "#86328A", "Signed in", true, ""},
        {"amazon", "#FF9900", "Signed in as Ann", true, ""},
        {"steam", "#1B2838", "Not signed in", false, ""},
    };
    for (int i = 0; i < 4; ++i) {
        const QVariantMap c = s.card(i);
        EXPECT_EQ(c["id"].toString(), cards[i].id);
        EXPECT_EQ(c["dot"].toString(), cards[i].dot) << cards[i].id;
        EXPECT_EQ(c["status"].toString(), cards[i].status) << cards[i].id;
        EXPECT_EQ(c["signedIn"].toBool(), cards[i].signedIn) << cards[i].id;
        EXPECT_EQ(c["error"].toString(), cards[i].error) << cards[i].id;
        EXPECT_FALSE(c["note"].toString().isEmpty()) << cards[i].id;
    }
    EXPECT_TRUE(s.card(1)["note"].toString().contains("gogdl"));
    // An id outside the four stores gets a grey dot and an empty note.
    EXPECT_EQ(PcStoresModel::dotColour("arcade"), "#9E9E9E");
    EXPECT_EQ(PcStoresModel::note("arcade"), "");
    EXPECT_EQ(s.model->installDir(), "/home/ann/Games/Vantrel");
    EXPECT_EQ(s.model->toolLine(), "Getting aurelia, the tool this store needs…");

    QSignalSpy changed(s.model.get(), &PcStoresModel::changed);
    QJsonObject next = state(false);
    next.insert("toolDownloading", QJsonValue());
    next.insert("stores", QJsonArray{});
    s.rig.core.emitEvent("pcgames", next);
    // Stores, tool and refresh flag all change in one event, yet changed fires once.
    EXPECT_EQ(changed.size(), 1);
    EXPECT_TRUE(s.model->stores().isEmpty()) << "no cards; the folder stays";
    EXPECT_EQ(s.model->installDir(), "/home/ann/Games/Vantrel");
    EXPECT_EQ(s.model->toolLine(), "");
}

TEST(PcStores, ButtonsSendTheirCommandsAndRefreshingSendsNothing) {
    Stores s;
    s.model->refresh("amazon");
    EXPECT_EQ(s.sent(vt::names::cmd::pcgames_refresh), 0) << "Refreshing… does nothing";
    // The block is per store: gog's refresh goes out while amazon's is still running.
    s.model->refresh("gog");
    EXPECT_EQ(s.rig.core.sent.back().args, QJsonObject({{"store", "gog"}}));
    s.rig.core.emitEvent("pcgames", state(false));
    s.model->refresh("amazon");
    // One from gog and one from amazon's second try; had the first try been queued, this would be
    // 3.
    EXPECT_EQ(s.sent(vt::names::cmd::pcgames_refresh), 2)
        << "the refresh ended: Refresh works again";
    s.model->logout("amazon");
    EXPECT_EQ(s.rig.core.sent.back().command, vt::names::cmd::pcgames_logout);
    EXPECT_EQ(s.rig.core.sent.back().args, QJsonObject({{"store", "amazon"}}));
}

TEST(PcStores, SteamOpensItsDialogAndTheOthersTheirWebSignIn) {
    Stores s;
    QSignalSpy steam(s.model.get(), &PcStoresModel::steamRequested);
    s.model->signIn("steam");
    EXPECT_EQ(steam.size(), 1);
    EXPECT_TRUE(s.rig.nav.pushed.empty());
    s.model->signIn("epic");
    // Stops the test here if nothing was pushed, as the next lines index the first route.
    ASSERT_EQ(s.rig.nav.pushed.size(), 1u);
    EXPECT_EQ(s.rig.nav.pushed[0]->kind(), RouteKind::pcLogin);
    EXPECT_EQ(s.rig.nav.pushed[0]->identity(), "pc login epic");
    EXPECT_EQ(steam.size(), 1);
}

TEST(PcStores, TheFolderPickerStartsInTheFolderAndOnlyAnAnswerSendsIt) {
    Stores s;
    s.model->pickFolder();
    EXPECT_EQ(s.pickedFrom, QStringList{"/home/ann/Games/Vantrel"});
    s.answer(std::nullopt);
    EXPECT_EQ(s.sent(vt::names::cmd::pcgames_setInstallDir), 0) << "cancelled: nothing";
    s.model->pickFolder();
    s.answer(QString("/mnt/games"));
    ASSERT_EQ(s.sent(vt::names::cmd::pcgames_setInstallDir), 1);
    EXPECT_EQ(s.rig.core.sent.back().args, QJsonObject({{"path", "/mnt/games"}}));
    s.model->pickFolder();
    // Moved out of the fixture to outlive the model, like a dialog still open when its page
    // closes; the count stays at the 1 sent for /mnt/games.
    auto late = std::move(s.answer);
    s.model.reset();
    late(QString("/mnt/late"));
    EXPECT_EQ(s.sent(vt::names::cmd::pcgames_setInstallDir), 1)
        << "the page went: a late answer sends nothing";
}

} // namespace
} // namespace vt::pcgames
