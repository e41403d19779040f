// "runtime.minutes" as the dispatcher runs it: the row found by name, the argument read as
// text, the reply a whole number of minutes or null, never a failure.
#include "streams/commands.h"

#include "dispatch/command_table.h"
#include "runtime/async.h"
#include "startup/areas.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vt;

namespace {

Outcome call(const Json& args) {
    static const auto table = [] {
        auto t = std::make_shared<dispatch::CommandTable>();
        streams::register_commands(*t, {});
        return std::shared_ptr<const dispatch::CommandTable>(t);
    }();
    return async::block_on(
        dispatch::dispatch(table, dispatch::Request{1, "runtime.minutes", args, "default"}));
}

} // namespace

TEST(RuntimeMinutesCommand, AnswersMinutesOrNull) {
    const std::pair<Json, Json> cases[] = {
        {{{"runtime", "1h 30m"}}, 90},
        {{{"runtime", "142 min"}}, 142},
        {{{"runtime", 90}}, 90}, // a number reads as its decimal text
        {{{"runtime", "1H 30M"}}, nullptr},
        {{{"runtime", "11h"}}, nullptr},
        {{{"runtime", "71582789h 5m"}}, nullptr},
        {{{"runtime", "  "}}, nullptr},
        {{{"runtime", nullptr}}, nullptr},
        {{{"runtime", Json::array({"90"})}}, nullptr},
        {Json::object(), nullptr},
        {Json("90"), nullptr}, // arguments that are not an object
    };
    for (const auto& [args, want] : cases) {
        auto got = call(args);
        ASSERT_TRUE(got) << args.dump() << ": " << got.error();
        EXPECT_EQ(json::dump(*got), json::dump(want)) << args.dump();
    }
}

TEST(RuntimeMinutesCommand, IsFoundInTheStreamsArea) {
    auto areas = startup::areas();
    auto owner = std::find_if(areas.begin(), areas.end(), [](const startup::Area& a) {
        return std::find(a.prefixes.begin(), a.prefixes.end(), "runtime.") != a.prefixes.end();
    });
    ASSERT_NE(owner, areas.end());
    EXPECT_EQ(owner->name, "streams");
    EXPECT_NE(owner->commands, nullptr);
}
