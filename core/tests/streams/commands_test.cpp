// "runtime.minutes" as the dispatcher runs it: the row found by name, the argument read as
// text, the reply a whole number of minutes or null, never a failure.
#include "streams/commands.h"

#include "async.h"
#include "lib.h"

#include <gtest/gtest.h>

using namespace vt;

namespace {

Outcome call(const Json& args) {
    static const auto table = [] {
        auto t = std::make_shared<lib::CommandTable>();
        streams::register_commands(*t);
        return std::shared_ptr<const lib::CommandTable>(t);
    }();
    return async::block_on(lib::dispatch(table, lib::Request{1, "runtime.minutes", args, nullptr, "default"}));
}

} // namespace

TEST(RuntimeMinutesCommand, AnswersMinutesOrNull) {
    const std::pair<Json, Json> cases[] = {
        {{{"runtime", "1h 30m"}}, 90},
        {{{"runtime", "142 min"}}, 142},
        {{{"runtime", 90}}, 90},          // a number reads as its decimal text
        {{{"runtime", "1H 30M"}}, nullptr},
        {{{"runtime", "11h"}}, nullptr},
        {{{"runtime", "71582789h 5m"}}, nullptr},
        {{{"runtime", "  "}}, nullptr},
        {{{"runtime", nullptr}}, nullptr},
        {{{"runtime", Json::array({"90"})}}, nullptr},
        {Json::object(), nullptr},
        {Json("90"), nullptr},           // arguments that are not an object
    };
    for (const auto& [args, want] : cases) {
        auto got = call(args);
        ASSERT_TRUE(got) << args.dump() << ": " << got.error();
        EXPECT_EQ(json::dump(*got), json::dump(want)) << args.dump();
    }
}
