// The reader of the account's "/sync" answer: valid and broken elements side by side, each broken
// one costing only itself; and the body of a push.
#include "accounts/sync_reply.h"

#include <gtest/gtest.h>

namespace vt::accounts {
namespace {

// The records read, one compact {key, value?, modified, deleted} each, joined by " "; or the
// failure.
std::string read(std::string_view body) {
    auto records = read_pulled_records(body);
    if (!records) return "failed: " + records.error();
    std::string out;
    for (const auto& r : *records)
        out += (out.empty() ? "" : " ") + store::sync_record_to_value(r).dump();
    return out;
}

TEST(SyncReply, ReadsEachElementOnItsOwn) {
    struct Case {
        const char* body;
        const char* records;
    };
    const Case cases[] = {
        {R"({"records":[{"key":"a","value":{"n":1},"modified":5,"deleted":false}]})",
         R"({"key":"a","value":{"n":1},"modified":5,"deleted":false})"},
        // Defaults, null as no value, other members ignored, order kept.
        {R"({"records":[{"key":"b"},{"key":"a","value":null,"extra":{"deep":[1,{"x":2}]}}]})",
         R"({"key":"b","modified":0,"deleted":false} {"key":"a","modified":0,"deleted":false})"},
        {R"({"records":[{"key":"t","modified":-3,"deleted":true}]})",
         R"({"key":"t","modified":-3,"deleted":true})"},
        // Elements that are no object, or lack a text key.
        {R"({"records":[5,"x",null,true,[{"key":"in a list"}],{"value":1},{"key":5},{"key":"ok"}]})",
         R"({"key":"ok","modified":0,"deleted":false})"},
        // Members of the wrong type.
        {R"({"records":[{"key":"a","modified":1.5},{"key":"b","modified":"5"},)"
         R"({"key":"c","modified":9223372036854775808},{"key":"d","deleted":"true"},)"
         R"({"key":"e","deleted":null},{"key":"f","modified":9223372036854775807}]})",
         R"({"key":"f","modified":9223372036854775807,"deleted":false})"},
        // A member named twice skips its element; inside a value the later one stands.
        {R"({"records":[{"key":"a","key":"b"},{"key":"c","modified":1,"modified":2},)"
         R"({"key":"d","extra":1,"extra":2},{"key":"e","value":{"x":1,"x":2}}]})",
         R"({"key":"e","value":{"x":2},"modified":0,"deleted":false})"},
        // No list of records.
        {"", ""},
        {"  \n", ""},
        {"{}", ""},
        {"null", ""},
        {R"([{"key":"a"}])", ""},
        {R"({"records":{"key":"a"}})", ""},
        {R"({"records":5})", ""},
        {R"({"data":{"records":[{"key":"a"}]}})", ""},
        // The later "records" stands, as in the parsed answer.
        {R"({"records":[{"key":"a"}],"records":[{"key":"b"}]})",
         R"({"key":"b","modified":0,"deleted":false})"},
        {R"({"records":[{"key":"a"}],"records":null})", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read(c.body), c.records) << c.body;
}

TEST(SyncReply, AnAnswerThatIsNotJsonFails) {
    EXPECT_TRUE(read(R"({"records":[{"key":"a"})").starts_with("failed: Unexpected reply: "));
    EXPECT_TRUE(read("<html>").starts_with("failed: Unexpected reply: "));
    std::string deep(200, '[');
    EXPECT_TRUE(read(R"({"records":)" + deep).starts_with("failed: Unexpected reply: "));
}

TEST(SyncReply, InvalidUtf8InATextIsReplacedNotRefused) {
    EXPECT_EQ(read("{\"records\":[{\"key\":\"a\",\"value\":\"caf\xE9\"}]}"),
              "{\"key\":\"a\",\"value\":\"caf\xEF\xBF\xBD\",\"modified\":0,\"deleted\":false}");
}

TEST(SyncReply, ThePushCarriesEveryChangeInOrder) {
    std::vector<store::SyncRecord> changes{{"b", Json{{"x", 1}}, 7, false},
                                           {"a", std::nullopt, 9, true}};
    EXPECT_EQ(changes_body(changes).dump(),
              R"({"changes":[{"key":"b","value":{"x":1},"modified":7,"deleted":false},)"
              R"({"key":"a","modified":9,"deleted":true}]})");
    EXPECT_EQ(changes_body({}).dump(), R"({"changes":[]})");
}

} // namespace
} // namespace vt::accounts
