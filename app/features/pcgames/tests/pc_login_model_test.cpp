// The web sign-in's model on a fake view and the scripted core: the page asked for and loaded,
// each store's code handed to the core once, decoys and empty codes ignored, a refused code
// shown and a later one tried again, and a screen closed while anything is pending that
// neither loads nor calls nor pops afterwards.

#include "features/pcgames/pc_login_model.h"
#include "vantrel_names.h"

#include "testing/feature_fakes.h"
#include "testing/signal_tally.h"

#include <gtest/gtest.h>

namespace vt::pcgames {
namespace {

// What the fake view saw; it outlives the view, which the model owns and releases.
struct ViewLog {
    int made = 0;
    int released = 0;
    QStringList loads;
    QStringList scripts;
    LoginView::Address follower;
    LoginView::Done loaded;
    LoginView::Answer answer;
};

class FakeView final : public LoginView {
  public:
    explicit FakeView(ViewLog& log) : log_(log) { ++log_.made; }
    ~FakeView() override {
        ++log_.released;
        log_.follower = nullptr;
    }
    void start(Done done) override { done({}); }
    void follow(Address onAddress) override { log_.follower = std::move(onAddress); }
    void load(const QString& url, Done done) override {
        log_.loads << url;
        log_.loaded = std::move(done);
    }
    void run(const QString& script, Answer done) override {
        log_.scripts << script;
        log_.answer = std::move(done);
    }

  private:
    ViewLog& log_;
};

const QString kLocalGogPage = "http://127.0.0.1:5/auth?client_id=1&redirect_uri="
                              "http%3A%2F%2F127.0.0.1%3A5%2Fon_login_success%3Forigin%3Dclient";

struct Login {
    test::FeatureRig<test::StackNav> rig{QDateTime::currentDateTime()};
    ViewLog view;
    std::unique_ptr<PcLoginModel> model;

    explicit Login(const QString& store) {
        model = std::make_unique<PcLoginModel>(rig.env,
                                               [this] { return std::make_unique<FakeView>(view); });
        model->setStore(store);
        model->start();
    }
    // The page answered and loaded.
    void open(const QString& page) {
        ASSERT_TRUE(rig.core.answer(vt::names::cmd::pcgames_loginUrl, QJsonValue(page)));
        ASSERT_TRUE(view.loaded);
        std::exchange(view.loaded, nullptr)({});
        ASSERT_TRUE(model->ready());
    }
    void go(const QString& address) {
        ASSERT_TRUE(view.follower);
        view.follower(address);
    }
    int exchanges() const { return rig.core.callsOf(names::cmd::pcgames_loginCode); }
    QJsonObject lastExchange() const {
        return rig.core.lastCall(names::cmd::pcgames_loginCode)->args;
    }
};

TEST(PcLogin, GogLoadsItsPageAndExchangesTheSuccessPagesCodeOnce) {
    Login l("gog");
    EXPECT_EQ(l.model->title(), "Sign in to GOG");
    EXPECT_EQ(l.rig.core.lastCall(vt::names::cmd::pcgames_loginUrl)->args,
              QJsonObject({{"store", "gog"}}));
    EXPECT_EQ(l.view.made, 0) << "the view waits for the page";
    EXPECT_FALSE(l.model->ready());
    l.open(kLocalGogPage);
    EXPECT_EQ(l.view.loads, QStringList{kLocalGogPage});

    for (const char* decoy :
         {"http://127.0.0.1:5/auth?code=no", "http://127.0.0.1:9/on_login_success?code=no",
          "http://127.0.0.1:5/on_login_success?origin=client",
          "http://127.0.0.1:5/on_login_success?code="})
        l.go(decoy);
    EXPECT_EQ(l.exchanges(), 0);

    l.go("http://127.0.0.1:5/on_login_success?origin=client&code=good");
    EXPECT_TRUE(l.model->exchanging());
    EXPECT_EQ(l.lastExchange(), QJsonObject({{"store", "gog"}, {"code", "good"}}));
    l.go("http://127.0.0.1:5/on_login_success?origin=client&code=good");
    EXPECT_EQ(l.exchanges(), 1) << "one exchange at a time";
    EXPECT_EQ(l.rig.nav.pops, 0);
    l.rig.core.answer(names::cmd::pcgames_loginCode, QJsonValue());
    EXPECT_EQ(l.rig.nav.pops, 1) << "back to the stores page";
}

TEST(PcLogin, ARefusedCodeShowsTheCoresTextAndALaterCodeTriesAgain) {
    Login l("gog");
    l.open(kLocalGogPage);
    l.go("http://127.0.0.1:5/on_login_success?code=first");
    l.rig.core.answer(names::cmd::pcgames_loginCode,
                      tl::unexpected(QString("GOG didn't accept the sign-in. Try again.")));
    EXPECT_FALSE(l.model->exchanging());
    EXPECT_EQ(l.model->error(), "GOG didn't accept the sign-in. Try again.");
    EXPECT_TRUE(l.model->ready()) << "the page stays";
    EXPECT_EQ(l.rig.nav.pops, 0);
    l.go("http://127.0.0.1:5/on_login_success?code=second");
    EXPECT_EQ(l.exchanges(), 2);
    EXPECT_EQ(l.lastExchange().value("code").toString(), "second");
}

// Each step of the sign-in notifies once, apart from the store the screen is for.
TEST(PcLogin, EachStepNotifiesOnceApartFromTheStore) {
    Login l("gog");
    const QStringList parts{"storeChanged", "holderChanged", "signInChanged"};
    const auto fired = [&](const std::function<void()>& step) {
        return test::fired(*l.model, parts, step);
    };
    EXPECT_EQ(fired([&] { l.open(kLocalGogPage); }), QStringList{"signInChanged"});
    EXPECT_EQ(fired([&] { l.go("http://127.0.0.1:5/on_login_success?code=first"); }),
              QStringList{"signInChanged"});
    EXPECT_EQ(fired([&] {
                  l.rig.core.answer(names::cmd::pcgames_loginCode,
                                    tl::unexpected(QString("refused")));
              }),
              QStringList{"signInChanged"})
        << "the exchange's end and its error are one step";
    EXPECT_EQ(fired([&] { l.model->setStore("epic"); }), QStringList{"storeChanged"});
    EXPECT_EQ(fired([&] { l.model->setStore("epic"); }), QStringList{});
}

TEST(PcLogin, EpicReadsItsRedirectPageOrTakesTheLoopbacksCode) {
    qunsetenv("VANTREL_ENDPOINT_EPIC_ACCOUNT");
    Login l("epic");
    l.open("https://legendary.gl/epiclogin");
    // The redirect page's text is read a moment later; one that isn't the JSON gives nothing.
    l.go("https://www.epicgames.com/id/api/redirect?clientId=c");
    EXPECT_TRUE(l.view.scripts.isEmpty());
    l.rig.clock.advanceMs(400);
    ASSERT_EQ(l.view.scripts, QStringList{"document.body.innerText"});
    l.view.answer(QString("Sorry, something went wrong"));
    l.go("https://www.epicgames.com/id/api/redirect?clientId=d");
    l.rig.clock.advanceMs(400);
    l.view.answer(QString(R"({"authorizationCode":""})"));
    EXPECT_EQ(l.exchanges(), 0);
    // A decoy's redirect path on another host is never read.
    l.go("https://decoy.test/id/api/redirect");
    l.rig.clock.advanceMs(400);
    EXPECT_EQ(l.view.scripts.size(), 2);

    l.go("https://www.epicgames.com/id/api/redirect?clientId=e");
    l.rig.clock.advanceMs(400);
    l.view.answer(QString(R"({"redirectUrl":"x","authorizationCode":"ep1","sid":null})"));
    EXPECT_EQ(l.lastExchange(), QJsonObject({{"store", "epic"}, {"code", "ep1"}}));
    l.rig.core.answer(names::cmd::pcgames_loginCode,
                      tl::unexpected(QString("Epic didn't accept it.")));

    l.go("http://localhost:6969/launcher/authorized?code=ep2");
    EXPECT_EQ(l.exchanges(), 2) << "the loopback's code goes at once";
    EXPECT_EQ(l.lastExchange().value("code").toString(), "ep2");
}

TEST(PcLogin, AmazonTakesTheCodeOnlyOnItsSignInHost) {
    Login l("amazon");
    l.open("http://127.0.0.1:8/ap/signin?openid.mode=checkid_setup");
    l.go("http://127.0.0.1:9/?openid.oa2.authorization_code=decoy");
    l.go("http://127.0.0.1:8/ap/maplanding?openid.oa2.authorization_code=");
    EXPECT_EQ(l.exchanges(), 0);
    l.go("http://127.0.0.1:8/ap/maplanding?openid.oa2.authorization_code=amz");
    EXPECT_EQ(l.lastExchange(), QJsonObject({{"store", "amazon"}, {"code", "amz"}}));
}

TEST(PcLogin, APageThatCantOpenNamesTheStoreAndTheCoresText) {
    const struct {
        const char* store;
        tl::expected<QJsonValue, QString> answer;
        const char* error;
    } cases[] = {
        {"steam", tl::unexpected(QString("This store signs in another way")),
         "Steam's sign-in page couldn't open: This store signs in another way"},
        {"amazon", tl::unexpected(QString("Amazon didn't give a sign-in page")),
         "Amazon Games' sign-in page couldn't open: Amazon didn't give a sign-in page"},
    };
    for (const auto& c : cases) {
        Login l(c.store);
        l.rig.core.answer(vt::names::cmd::pcgames_loginUrl, c.answer);
        EXPECT_EQ(l.model->error(), c.error);
        EXPECT_FALSE(l.model->ready());
        EXPECT_EQ(l.view.made, 0);
    }
    // A page that fails to load shows the same way, with the view's words.
    Login l("gog");
    l.rig.core.answer(vt::names::cmd::pcgames_loginUrl, QJsonValue(kLocalGogPage));
    l.view.loaded(tl::unexpected(QString("The page didn't load. Try again.")));
    EXPECT_EQ(l.model->error(),
              "GOG's sign-in page couldn't open: The page didn't load. Try again.");
    EXPECT_FALSE(l.model->ready());
}

TEST(PcLogin, AClosedScreenNeitherLoadsNorCallsNorPops) {
    { // Back while "pcgames.loginUrl" is pending: its late answer makes no view.
        Login l("gog");
        l.model.reset();
        l.rig.core.answer(vt::names::cmd::pcgames_loginUrl, QJsonValue(kLocalGogPage));
        EXPECT_EQ(l.view.made, 0);
    }
    { // Back while the page loads: the view is released, the load's end changes nothing.
        Login l("gog");
        l.rig.core.answer(vt::names::cmd::pcgames_loginUrl, QJsonValue(kLocalGogPage));
        auto loaded = std::exchange(l.view.loaded, nullptr);
        l.model.reset();
        EXPECT_EQ(l.view.released, 1);
        EXPECT_FALSE(l.view.follower) << "the addresses are no longer followed";
        loaded({});
    }
    { // Back while Epic's page waits to be read: nothing is read.
        Login l("epic");
        l.open("https://legendary.gl/epiclogin");
        l.go("https://legendary.gl/id/api/redirect");
        l.model.reset();
        l.rig.clock.advanceMs(400);
        EXPECT_TRUE(l.view.scripts.isEmpty());
    }
    { // Back while the code is exchanged: the late success pops nothing.
        Login l("gog");
        l.open(kLocalGogPage);
        l.go("http://127.0.0.1:5/on_login_success?code=c");
        l.model.reset();
        l.rig.core.answer(names::cmd::pcgames_loginCode, QJsonValue());
        EXPECT_EQ(l.rig.nav.pops, 0);
    }
}

} // namespace
} // namespace vt::pcgames
