// Where each store's web sign-in takes its code: only on the store's own pages, judged by the
// parsed scheme, host, port and path, with decoys that carry the code's parameter elsewhere.

#include "features/pcgames/login_addresses.h"

#include "testing/feature_fakes.h"

#include <gtest/gtest.h>

namespace vt::pcgames {
namespace {

const QString kGogPage = "https://auth.gog.com/auth?client_id=30512864713092846&redirect_uri="
                         "https%3A%2F%2Fauth.gog.com%2Fon_login_success%3Forigin%3Dclient"
                         "&response_type=code&layout=galaxy";
const QString kAmazonPage = "https://www.amazon.com/ap/signin?openid.return_to=https%3A%2F%2F"
                            "www.amazon.com%2Fap%2Fmaplanding&openid.mode=checkid_setup";
const QString kEpicPage = "https://legendary.gl/epiclogin";

struct Case {
    const char* store;
    const char* address;
    const char* code; // nullptr: no code; "<page>": read from Epic's page
};

TEST(LoginAddresses, TakeCodesOnlyOnTheStoresOwnPages) {
    qunsetenv("VANTREL_ENDPOINT_EPIC_ACCOUNT");
    const Case cases[] = {
        // GOG: its success page, the one the sign-in page names as its redirect.
        {"gog", "https://auth.gog.com/on_login_success?origin=client&code=G1", "G1"},
        {"gog", "https://auth.gog.com/on_login_success?code=G%2B2", "G+2"},
        {"gog", "https://auth.gog.com/on_login_success?origin=client", nullptr},
        {"gog", "https://auth.gog.com/on_login_success?code=", nullptr},
        {"gog", "https://auth.gog.com/auth?code=G1", nullptr},
        {"gog", "https://auth.gog.com/on_login_successful?code=G1", nullptr},
        {"gog", "https://auth.gog.com.decoy.test/on_login_success?code=G1", nullptr},
        {"gog", "https://auth.gog.com@decoy.test/on_login_success?code=G1", nullptr},
        {"gog", "http://auth.gog.com/on_login_success?code=G1", nullptr},
        {"gog", "https://auth.gog.com:8443/on_login_success?code=G1", nullptr},
        {"gog", "https://decoy.test/on_login_success?code=G1", nullptr},
        // Amazon: the code's parameter on the sign-in page's host only.
        {"amazon", "https://www.amazon.com/ap/maplanding?openid.oa2.authorization_code=A1", "A1"},
        {"amazon", "https://www.amazon.com/ap/maplanding?openid.oa2.authorization_code=", nullptr},
        {"amazon", "https://decoy.test/?openid.oa2.authorization_code=A1", nullptr},
        {"amazon", "https://www.amazon.com.decoy.test/?openid.oa2.authorization_code=A1", nullptr},
        // Epic: the redirect page of its sign-in host or its account host, and the loopback.
        {"epic", "https://www.epicgames.com/id/api/redirect?clientId=x&responseType=code",
         "<page>"},
        {"epic", "https://legendary.gl/id/api/redirect", "<page>"},
        {"epic", "https://decoy.test/id/api/redirect", nullptr},
        {"epic", "https://decoy.test/go?next=/id/api/redirect", nullptr},
        {"epic", "https://www.epicgames.com/id/api/redirect/more", nullptr},
        {"epic", "https://www.epicgames.com/id/login?code=E1", nullptr},
        {"epic", "http://localhost:6969/launcher/authorized?code=E2", "E2"},
        {"epic", "http://localhost/?code=", nullptr},
        {"epic", "https://localhost.decoy.test/?code=E2", nullptr},
        {"epic", "file://localhost/tmp/x?code=E2", nullptr},
        // Steam and other stores have no web sign-in; an address that doesn't parse is none.
        {"steam", "https://auth.gog.com/on_login_success?code=G1", nullptr},
        {"gog", "https://auth.gog.com:99999/on_login_success?code=G1", nullptr},
        {"gog", "not an address", nullptr},
    };
    for (const Case& c : cases) {
        const QString store = c.store;
        const QString page = store == "gog"      ? kGogPage
                             : store == "amazon" ? kAmazonPage
                                                 : kEpicPage;
        const auto found = codeAt(LoginPages::of(store, page), c.address);
        const std::string what = std::string(c.store) + " " + c.address;
        if (!c.code) {
            EXPECT_FALSE(found.has_value()) << what;
        } else if (QString(c.code) == "<page>") {
            ASSERT_TRUE(found.has_value()) << what;
            EXPECT_TRUE(found->inPage) << what;
        } else {
            ASSERT_TRUE(found.has_value()) << what;
            EXPECT_FALSE(found->inPage) << what;
            EXPECT_EQ(found->code, c.code) << what;
        }
    }
}

TEST(LoginAddresses, FollowThePagesTheCoreAndTheSettingsName) {
    // GOG's success page is whatever redirect the core's page names (here a local fake).
    const LoginPages gog =
        LoginPages::of("gog", "http://127.0.0.1:5/auth?client_id=1&redirect_uri="
                              "http%3A%2F%2F127.0.0.1%3A5%2Fon_login_success%3Forigin%3Dclient");
    EXPECT_EQ(gog.gogSuccess.toString(), "http://127.0.0.1:5/on_login_success?origin=client");
    EXPECT_EQ(codeAt(gog, "http://127.0.0.1:5/on_login_success?code=L")->code, "L");
    EXPECT_FALSE(codeAt(gog, "http://127.0.0.1:6/on_login_success?code=L"));
    EXPECT_FALSE(codeAt(gog, "https://auth.gog.com/on_login_success?code=L"));

    qputenv("VANTREL_ENDPOINT_EPIC_ACCOUNT", "http://127.0.0.1:7/");
    const LoginPages epic = LoginPages::of("epic", "http://127.0.0.1:6/epiclogin");
    EXPECT_TRUE(codeAt(epic, "http://127.0.0.1:7/id/api/redirect?clientId=1"));
    EXPECT_TRUE(codeAt(epic, "http://127.0.0.1:6/id/api/redirect"));
    EXPECT_FALSE(codeAt(epic, "https://www.epicgames.com/id/api/redirect"));
    qunsetenv("VANTREL_ENDPOINT_EPIC_ACCOUNT");
}

TEST(LoginAddresses, ReadEpicsCodeFromItsRedirectPage) {
    EXPECT_EQ(epicPageCode(R"({"redirectUrl":"https://x","authorizationCode":"e1f2","sid":null})"),
              "e1f2");
    for (const char* text :
         {R"({"authorizationCode":null})", R"({"authorizationCode":"  "})", R"({"sid":"s"})",
          "<html>not json</html>", "", R"(["authorizationCode"])"})
        EXPECT_EQ(epicPageCode(text), "") << text;
}

} // namespace
} // namespace vt::pcgames
