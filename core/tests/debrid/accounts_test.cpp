// The stored accounts: what loads from "prefs.json", what every change writes back (read from
// disk), and the "debrid" state, which never carries a secret.
#include "debrid/accounts.h"
#include "store/prefs_store.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <thread>

namespace vt::debrid {
namespace {

using test::ScratchDir;

// Checks that the accounts in memory and the "debrid_accounts" object on disk stay the same thing.
// Tests either write the file first and look at what a DebridService loads from it, or change the
// service and read the file back. Opening a second service on the same directory plays the part of
// a restart, since the file is what the two have in common. Credentials go in through
// store_credential, where an empty optional removes the account.
Json stored_accounts(const ScratchDir& dir) {
    return Json::parse(test::slurp(dir / "prefs.json")).value("debrid_accounts", Json());
}

std::shared_ptr<DebridService> open(const ScratchDir& dir) {
    return load_accounts(store::load_prefs(dir / "prefs.json"), http::Client());
}

// Fields not set here keep the defaults of Credential, so comparing with key("a") also checks
// those defaults.
Credential key(std::string token, std::optional<std::string> name = std::nullopt) {
    Credential c;
    c.token = std::move(token);
    c.username = std::move(name);
    return c;
}

TEST(DebridAccounts, LoadingKeepsReadableEntriesUnderServiceIds) {
    struct Case {
        std::string accounts;
        std::vector<Provider> loaded;
    };
    // A service id has to match exactly, so "RealDebrid" and "real-debrid" are dropped, as are a
    // token that is a number and an entry that is plain text. One bad entry does not cost the
    // others. The result follows all_providers, which puts AllDebrid first although the text names
    // debridlink before it.
    const Case cases[] = {
        {"null", {}},
        {R"([{"token":"a"}])", {}},
        {R"({"realdebrid":{"token":"a"}})", {Provider::RealDebrid}},
        {R"({"RealDebrid":{"token":"a"},"real-debrid":{"token":"b"},"torbox":{"token":5},
             "premiumize":"text","debridlink":{"token":"d"},"alldebrid":["e",null,null,null,9]})",
         {Provider::AllDebrid, Provider::DebridLink}},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        test::spit(dir / "prefs.json", R"({"debrid_accounts":)" + c.accounts + "}");
        EXPECT_EQ(open(dir)->connected_services(all_providers), c.loaded) << c.accounts;
    }

    ScratchDir dir;
    // An entry may also be an array, read by position in the order the fields are written: token,
    // clientId, clientSecret, refreshToken, expiresAt. The 9 in fifth place is therefore the
    // expiry.
    test::spit(dir / "prefs.json",
               R"({"debrid_accounts":{"alldebrid":["e",null,null,null,9],
                   "realdebrid":{"token":"a","extra":1}}})");
    auto service = open(dir);
    Credential only_token = key("a");
    // The unknown member "extra" is ignored and the absent ones take their defaults, among them
    // premium as true.
    EXPECT_EQ(service->credential(Provider::RealDebrid), only_token);
    EXPECT_TRUE(service->credential(Provider::RealDebrid)->premium);
    EXPECT_EQ(service->credential(Provider::AllDebrid)->expiresAt, 9);
    EXPECT_EQ(service->credential(Provider::TorBox), std::nullopt);
    const Json listed = service->providers_json();
    EXPECT_EQ(listed[0]["account"].dump(), R"({"username":null,"premium":true,"premiumUntil":0})");
}

TEST(DebridAccounts, ChangesMoveToTheEndAndReachTheFileWhole) {
    ScratchDir dir;
    auto service = open(dir);
    int changes = 0;
    service->set_on_change([&] { ++changes; });
    service->store_credential(Provider::TorBox, key("tb1"));
    service->store_credential(Provider::RealDebrid, key("rd"));
    // Storing TorBox again takes its entry out of first place and appends it, so the order on disk
    // becomes realdebrid, torbox.
    service->store_credential(Provider::TorBox, key("tb2", "ada"));
    EXPECT_EQ(changes, 3);

    const Json stored = stored_accounts(dir);
    ASSERT_TRUE(stored.is_object());
    std::vector<std::string> ids;
    for (const auto& [id, value] : stored.items())
        ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<std::string>{"realdebrid", "torbox"}));
    // Absent optionals are written as null instead of being left out, and the order of the members
    // is part of what is compared.
    EXPECT_EQ(stored["torbox"].dump(),
              R"({"token":"tb2","clientId":null,"clientSecret":null,"refreshToken":null,)"
              R"("expiresAt":0,"username":"ada","premium":true,"premiumUntil":0})");
    // The file holds tokens, so its owner alone may read or write it.
    EXPECT_EQ(test::mode_of(dir / "prefs.json"), 0600u);

    // Removing, also a service without an account, saves and tells every time.
    service->store_credential(Provider::RealDebrid, std::nullopt);
    service->store_credential(Provider::Premiumize, std::nullopt);
    EXPECT_EQ(changes, 5);
    EXPECT_EQ(stored_accounts(dir).dump(), R"({"torbox":)" + stored["torbox"].dump() + "}");
    EXPECT_EQ(open(dir)->connected_services(all_providers),
              std::vector<Provider>{Provider::TorBox});
}

TEST(DebridAccounts, ProvidersListTheFiveWithoutSecrets) {
    ::setenv("VANTREL_ENDPOINT_TORBOX_SITE", "https://tb.example:8443/", 1);
    ScratchDir dir;
    auto service = open(dir);
    // Each secret field contains the word SECRET, so one search through the dumped list at the end
    // covers the four of them.
    Credential signed_in{"SECRET-TOKEN", "SECRET-ID", "SECRET-CLIENT", "SECRET-REFRESH",
                         1700000000000,  "ada",       false,           1800000000000};
    service->store_credential(Provider::TorBox, signed_in);
    // The list has to be built while the endpoint variable is still set; the Json is a value and
    // keeps its text after the variable is gone.
    const Json listed = service->providers_json();
    ::unsetenv("VANTREL_ENDPOINT_TORBOX_SITE");

    ASSERT_EQ(listed.size(), 5u);
    std::vector<std::string> ids;
    for (const auto& p : listed)
        ids.push_back(p["id"]);
    EXPECT_EQ(ids, (std::vector<std::string>{"realdebrid", "alldebrid", "torbox", "premiumize",
                                             "debridlink"}));
    // The key address is made from the overridden site: the scheme is dropped, the port stays, and
    // the trailing slash is not doubled before "settings".
    EXPECT_EQ(listed[2].dump(),
              R"({"id":"torbox","displayName":"TorBox","shortName":"TB",)"
              R"("keyUrl":"tb.example:8443/settings","codeSignIn":true,"checksCache":true,)"
              R"("account":{"username":"ada","premium":false,"premiumUntil":1800000000000}})");
    // A service without an account has no "account" member at all, rather than a null one.
    EXPECT_EQ(
        listed[4].dump(),
        R"({"id":"debridlink","displayName":"Debrid-Link","shortName":"DL",)"
        R"("keyUrl":"debrid-link.com/webapp/apikey","codeSignIn":false,"checksCache":false})");
    EXPECT_EQ(listed.dump().find("SECRET"), std::string::npos);
}

// Concurrent changes reach the file in the order they were made, so the next start finds the
// accounts that were in memory.
TEST(DebridAccounts, ConcurrentStoresLeaveTheFileEqualToMemory) {
    ScratchDir dir;
    auto service = open(dir);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&service, t] {
            // Each thread walks the five services from a different start, so neighbouring threads
            // keep meeting on the same one. With t = 0 and i = 3 the sum modulo 7 is 3 and the
            // account is removed; t = 2 and i = 5 stores token "205". Since i stays below 100, no
            // two stores share a token, and a stale write would show.
            for (int i = 0; i < 12; ++i) {
                const auto provider = all_providers[(t + i) % all_providers.size()];
                if ((i + t) % 7 == 3)
                    service->store_credential(provider, std::nullopt);
                else
                    service->store_credential(provider, key(std::to_string(t * 100 + i)));
            }
        });
    for (auto& thread : threads)
        thread.join();

    // Which change wins differs from run to run, so the test compares the reloaded accounts with
    // those in memory and expects no fixed result.
    auto reopened = open(dir);
    EXPECT_EQ(reopened->connected_services(all_providers),
              service->connected_services(all_providers));
    for (Provider p : all_providers)
        EXPECT_EQ(reopened->credential(p), service->credential(p));
    EXPECT_EQ(reopened->providers_json(), service->providers_json());
}

} // namespace
} // namespace vt::debrid
