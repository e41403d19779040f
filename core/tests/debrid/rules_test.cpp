// The pure rules of the debrid services: the table, the reply rules and sentences, date-times
// and magnet links.
#include "debrid/magnet.h"
#include "debrid/replies.h"
#include "debrid/services.h"
#include "debrid/time.h"

#include <gtest/gtest.h>

namespace vt::debrid {
namespace {

// Builds a reply the way the checks receive it. The json member is set only when the body parses,
// so "" and "not json" arrive with their text but without JSON, while "[1,2]" arrives as JSON that
// is not an object.
http::HttpReply reply(std::uint16_t status, std::string text) {
    http::HttpReply r{status, text, std::nullopt};
    if (auto parsed = json::parse_outside(text)) r.json = std::move(*parsed);
    return r;
}

// Wraps a sentence as the error side of the result, so that one table column can hold either the
// expected JSON or the text the user reads.
tl::expected<Json, std::string> refused(std::string text) {
    return tl::unexpected(std::move(text));
}

TEST(DebridRules, ServiceTableAndLookups) {
    EXPECT_EQ(info(Provider::DebridLink).display_name, "Debrid-Link");
    EXPECT_EQ(code(Provider::TorBox), 2);
    // Having no provider is a valid input for code() and maps to no_service.
    EXPECT_EQ(code(std::nullopt), no_service);

    const std::vector<Provider> rd_tb{Provider::RealDebrid, Provider::TorBox};
    const std::vector<Provider> rd_pm{Provider::RealDebrid, Provider::Premiumize};
    // The lookup matches the display name exactly, case included, and searches only the list it is
    // given: "TorBox" is found in rd_tb, but not in rd_pm, which lacks that service.
    EXPECT_EQ(provider_from_name(rd_tb, "TorBox"), Provider::TorBox);
    EXPECT_EQ(provider_from_name(rd_tb, "torbox"), std::nullopt);
    EXPECT_EQ(provider_from_name(rd_pm, "TorBox"), std::nullopt);
    EXPECT_EQ(provider_from_name(all_providers, std::nullopt), std::nullopt);
}

TEST(DebridRules, CheckReply) {
    struct Case {
        std::uint16_t status;
        std::string body;
        tl::expected<Json, std::string> expected;
    };
    // The status is weighed before the body. A 403 with readable JSON is still a refused key, and
    // a 502 with a valid object is still an outage. After that the body must be a JSON object, so
    // an empty 204, an array and plain text all count as unexpected.
    const Case cases[] = {
        {403, R"({"error":"bad token"})", refused("Premiumize didn't accept that key.")},
        {401, "", refused("Premiumize didn't accept that key.")},
        {204, "", refused("Premiumize sent an unexpected reply.")},
        {200, "[1,2]", refused("Premiumize sent an unexpected reply.")},
        {200, "not json", refused("Premiumize sent an unexpected reply.")},
        {502, R"({"a":1})",
         refused("Premiumize isn't answering right now (error 502). Try again in a moment.")},
        {200, R"({"status":"success"})", Json{{"status", "success"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(check_reply(reply(c.status, c.body), Provider::Premiumize), c.expected)
            << c.status << " " << c.body;
}

TEST(DebridRules, CheckAllDebridReply) {
    struct Case {
        std::uint16_t status;
        std::string body;
        tl::expected<Json, std::string> expected;
    };
    // AllDebrid can report an error inside a 200. Its own message is preferred, and the
    // AUTH_BAD_APIKEY code picks the key sentence only when there is no message. A 401 outranks a
    // body that claims success. On success the caller gets the contents of "data", not the
    // envelope, so a success without "data" is unexpected.
    const Case cases[] = {
        {200, R"({"status":"error","error":{"code":"AUTH_BAD_APIKEY","message":"The key is bad"}})",
         refused("The key is bad")},
        {200, R"({"status":"error","error":{"code":"AUTH_BAD_APIKEY"}})",
         refused("AllDebrid didn't accept that key.")},
        {200, R"({"status":"success"})", refused("AllDebrid sent an unexpected reply.")},
        {401, R"({"status":"success","data":{}})", refused("AllDebrid didn't accept that key.")},
        {500, "",
         refused("AllDebrid isn't answering right now (error 500). Try again in a moment.")},
        {200, R"({"status":"success","data":{"pin":"X"}})", Json{{"pin", "X"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(check_alldebrid_reply(reply(c.status, c.body), Provider::AllDebrid), c.expected)
            << c.status << " " << c.body;
}

TEST(DebridRules, StatusMessagesAndAllDebridErrors) {
    using Texts = std::optional<std::string>;
    EXPECT_EQ(status_message(reply(401, ""), Provider::RealDebrid),
              Texts("Real-Debrid sign-in has expired. Connect it again in Settings → Debrid."));
    EXPECT_EQ(status_message(reply(403, ""), Provider::TorBox),
              Texts("TorBox refused: is the account premium? Check Settings → Debrid."));
    EXPECT_EQ(status_message(reply(429, ""), Provider::DebridLink),
              Texts("Debrid-Link is busy (too many requests). Try again in a minute."));
    // A 500 has no sentence here: the function returns nullopt rather than a general failure text.
    EXPECT_EQ(status_message(reply(500, ""), Provider::RealDebrid), std::nullopt);

    struct Case {
        std::uint16_t status;
        std::string body;
        Texts expected;
    };
    // A 429 wins over a body that says success. AUTH_USER_BANNED gives the sign-in sentence and
    // drops the service's "x", while MAGNET_INVALID passes its message through. An "error" that is
    // a string instead of an object must not break the reading and gives the general sentence.
    const Case cases[] = {
        {429, R"({"status":"success"})",
         "AllDebrid is busy (too many requests). Try again in a minute."},
        {200, R"({"status":"error","error":{"code":"AUTH_USER_BANNED","message":"x"}})",
         "AllDebrid sign-in has expired. Connect it again in Settings → Debrid."},
        {200, R"({"status":"error","error":"plain text"})", "AllDebrid couldn't get this torrent."},
        {200, R"({"status":"error","error":{"code":"MAGNET_INVALID","message":"Bad magnet"}})",
         "Bad magnet"},
        {200, R"({"status":"success","data":{}})", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(alldebrid_error(reply(c.status, c.body)), c.expected) << c.body;

    EXPECT_EQ(alldebrid_sign_in_error(std::nullopt), "AllDebrid sign-in failed.");
    EXPECT_EQ(torbox_sign_in_error(std::nullopt), "TorBox sign-in failed.");
    EXPECT_EQ(torbox_sign_in_error("Too many tries."), "Too many tries.");
    EXPECT_EQ(customer_label("42"), Texts("Customer 42"));
    EXPECT_EQ(customer_label(std::nullopt), std::nullopt);
}

TEST(DebridRules, ParseTimeMs) {
    constexpr std::int64_t base = 1735787045000; // 2025-01-02T03:04:05Z
    struct Case {
        std::optional<std::string_view> text;
        std::int64_t expected;
    };
    // Zero is the answer for everything that can't be read. A zone is required and nothing but
    // blanks may follow it. The offset is taken away from the local time: 05:04:05+02:00 is
    // 03:04:05Z, and -01:30 adds 90 minutes, or 5400000 ms. Fractions are cut to milliseconds, not
    // rounded, so .2509 gives 250 and .5 gives 500.
    const Case cases[] = {
        {"2025-01-02T03:04:05Z", base},
        {"  2025-01-02 05:04:05+02:00 ", base},
        {"2025-01-02T03:04:05.250Z", base + 250},
        {"2025-01-02T03:04:05.2509Z", base + 250},
        {"2025-01-02T03:04:05.5-01:30", base + 5400000 + 500},
        {"2025-01-02t03:04:05z", base},
        {"2025-01-02", 0},
        {"2025-01-02T03:04:05", 0},
        {"2025-01-02T03:04:05.Z", 0},
        {"2025-01-02T03:04:05Zjunk", 0},
        {"2025-01-02T03:04:lknks0Z", 0}, // a field with no number in it
        {"2025-01-02T03:4:05.000Z", 0},
        {"not a date at all!!", 0},
        {"", 0},
        {"   ", 0},
        {std::nullopt, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_time_ms(c.text), c.expected) << c.text.value_or("<none>");
}

TEST(DebridRules, MagnetLink) {
    const std::vector<std::string> sources{
        "udp://a:1", "  udp://a:1  ",       "tracker:udp://a:1", "DHT:abcdef",
        "",          "tracker:http://b/x y"};
    EXPECT_EQ(magnet_link("abc", "A Film (2020)", sources),
              "magnet:?xt=urn:btih:abc&dn=A+Film+%282020%29&tr=udp%3A%2F%2Fa%3A1"
              "&tr=http%3A%2F%2Fb%2Fx+y");
    // A blank name counts as no name, so no empty dn is written.
    EXPECT_EQ(magnet_link("abc", "   ", std::nullopt), "magnet:?xt=urn:btih:abc");
    EXPECT_EQ(magnet_link("abc", std::nullopt, std::vector<std::string>{"dht:x"}),
              "magnet:?xt=urn:btih:abc");
}

} // namespace
} // namespace vt::debrid
