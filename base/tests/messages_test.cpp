// The pipe messages: the lines each writer makes, the readers' accepted and refused lines with
// their exact reasons, and a round trip of every variant of both types.
#include "base/messages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vt::retro_common {
namespace {

// The brackets sit in a member that pause doesn't use, which shows that the depth limit also holds
// for ignored content. The object is one level and the text before the brackets is 17 characters,
// so nested_member(127) reaches level 128 at column 17 + 127 = 144.
std::string nested_member(int depth) {
    return R"({"t":"pause","x":)" + std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']') + "}";
}

// A line is given without its ending LF, as the reader takes it.
struct Accepted {
    std::string line;
    Command command;
};

// A command comes either as an object with its tag under "t", at any place among the members, or
// as an array with the tag first and the fields after it in their fixed order. Unknown members are
// ignored in the object form only; an array with an element too many is refused in the next test.
TEST(CommandRead, AcceptsBothFormsAndIgnoresOtherMembers) {
    // An absent shader and a null one give the same command. A key repeated inside the settings
    // map keeps its last value ("a" is 3), while a repeated field of the command itself is
    // refused. Blanks, tabs and a carriage return around the text do no harm.
    const Accepted cases[] = {
        {R"({"t":"pause"})", {Command::Pause{}}},
        {R"({"t":"pause","x":[1,{"y":null}]})", {Command::Pause{}}},
        {R"({"slot":2,"t":"saveSlot"})", {Command::SaveSlot{2}}},
        {R"({"t":"loadSlot","slot":4294967295,"extra":"x"})", {Command::LoadSlot{4294967295u}}},
        {R"({"t":"settings","settings":{}})", {Command::Settings{}}},
        {R"({"t":"settings","settings":{},"shader":null})", {Command::Settings{}}},
        {R"({"t":"settings","settings":{"b":"1","a":"2","a":"3"},"shader":"crt.slangp"})",
         {Command::Settings{{{"a", "3"}, {"b", "1"}}, "crt.slangp"}}},
        {R"({"t":"coreOption","value":"v","key":"k"})", {Command::CoreOption{"k", "v"}}},
        {R"({"t":"fastForward","on":false})", {Command::FastForward{false}}},
        {R"(["saveSlot",3])", {Command::SaveSlot{3}}},
        {R"(["pause"])", {Command::Pause{}}},
        {R"(["settings",{"a":"1"},null])", {Command::Settings{{{"a", "1"}}, std::nullopt}}},
        {" \t{\"t\":\"quit\"}  \r", {Command::Quit{}}},
        {nested_member(126), {Command::Pause{}}},
    };
    for (const auto& c : cases) {
        const auto read = parse_command(c.line);
        // A refused line ends the test here, before *read is used on a result without a value. The
        // reason is streamed only on that failure.
        ASSERT_TRUE(read.has_value()) << c.line << ": " << read.error();
        EXPECT_EQ(*read, c.command) << c.line;
    }
}

// Used for both commands and events. The reason is compared as a whole, so a change of wording in
// the reader has to be made here too.
struct Refused {
    std::string line;
    std::string reason;
};

TEST(CommandRead, RefusesEachFaultWithItsExactReason) {
    // The unknown-variant message lists the tags in this fixed order. A new command has to be
    // added at the place where the reader lists it, or the two "Pause" rows fail.
    const std::string tags = "`pause`, `pauseShown`, `resume`, `saveSlot`, `loadSlot`, `quit`, "
                             "`fastForward`, `stats`, `disc`, `settings`, `coreOption`, `cheats`";
    // Of several faults the one met first in the text is reported: with "value":7 before
    // "key":null, it is the 7. Tags are case-sensitive. In the array form the shader can't be left
    // out, so ["settings",{}] is one element short although the object form allows it. Ignored
    // members must still be valid JSON: "x":01 and "x":1e999 are refused although pause has no use
    // for x. Blanks after the object don't move the position of a missing tag, which stays at the
    // closing brace, column 10.
    const Refused cases[] = {
        // The variant's fields: no position.
        {R"({"t":"saveSlot"})", "missing field `slot`"},
        {R"({"t":"saveSlot","slot":2,"slot":3})", "duplicate field `slot`"},
        {R"({"t":"loadSlot","slot":-1})", "invalid value: integer `-1`, expected u32"},
        {R"({"t":"loadSlot","slot":2.0})", "invalid type: floating point `2.0`, expected u32"},
        {R"({"t":"loadSlot","slot":1e2})", "invalid type: floating point `100.0`, expected u32"},
        {R"({"t":"loadSlot","slot":"2"})", "invalid type: string \"2\", expected u32"},
        {R"({"t":"disc","index":4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"t":"fastForward","on":1})", "invalid type: integer `1`, expected a boolean"},
        {R"({"t":"settings","settings":{"video_vsync":true}})",
         "invalid type: boolean `true`, expected a string"},
        {R"({"t":"settings","settings":[]})", "invalid type: sequence, expected a map"},
        {R"({"t":"settings","settings":{},"shader":5})",
         "invalid type: integer `5`, expected a string"},
        {R"({"t":"settings","shader":null})", "missing field `settings`"},
        {R"({"t":"coreOption","value":7,"key":null})",
         "invalid type: integer `7`, expected a string"},
        {R"({"t":"coreOption","key":null,"value":"v"})",
         "invalid type: unit value, expected a string"},
        {R"(["pause",1])", "invalid length 1, expected 0 elements in sequence"},
        {R"(["saveSlot"])",
         "invalid length 0, expected struct variant Command::SaveSlot with 1 element"},
        {R"(["saveSlot",3,4])", "invalid length 2, expected 1 element in sequence"},
        {R"(["settings",{}])",
         "invalid length 1, expected struct variant Command::Settings with 2 elements"},
        {R"(["settings",{},null,1])", "invalid length 3, expected 2 elements in sequence"},
        // The JSON text and the tag: with the position.
        {"", "EOF while parsing a value at line 1 column 0"},
        {"5",
         "invalid type: integer `5`, expected internally tagged enum Command at line 1 column 1"},
        {"null",
         "invalid type: unit value, expected internally tagged enum Command at line 1 column 4"},
        {R"("x")",
         "invalid type: string \"x\", expected internally tagged enum Command at line 1 column 3"},
        {R"({"t":"Pause"})",
         "unknown variant `Pause`, expected one of " + tags + " at line 1 column 12"},
        {R"(["Pause"])",
         "unknown variant `Pause`, expected one of " + tags + " at line 1 column 8"},
        {R"({"t":5})", "invalid type: integer `5`, expected variant identifier at line 1 column 6"},
        {R"({"t":"pause","t":"quit"})", "duplicate field `t` at line 1 column 16"},
        {R"({"slot":2})", "missing field `t` at line 1 column 10"},
        {R"({"slot":2}   )", "missing field `t` at line 1 column 10"},
        {"[]", "missing field `t` at line 1 column 2"},
        {R"({"t":"quit"}x)", "trailing characters at line 1 column 13"},
        {R"({"t":"quit"} {"t":"quit"})", "trailing characters at line 1 column 14"},
        {R"({"t":"quit")", "EOF while parsing an object at line 1 column 11"},
        {R"({"t":"quit",})", "trailing comma at line 1 column 13"},
        {R"({"t":"quit" "x":1})", "expected `,` or `}` at line 1 column 13"},
        {R"(["pause" 1])", "expected `,` or `]` at line 1 column 10"},
        {R"(["pause",)", "EOF while parsing a value at line 1 column 9"},
        {R"(["pause")", "EOF while parsing a list at line 1 column 8"},
        {R"({"t":"pause","x"})", "expected `:` at line 1 column 17"},
        {R"({1:2})", "key must be a string at line 1 column 2"},
        {R"({"t":"pause","x":tru})", "expected ident at line 1 column 21"},
        {R"({"t":"pause","x":nul)", "EOF while parsing a value at line 1 column 20"},
        {R"({"t":"pause","x":?})", "expected value at line 1 column 18"},
        {R"({"t":"pause","x":"\q"})", "invalid escape at line 1 column 20"},
        {R"({"t":"pause","x":01})", "invalid number at line 1 column 19"},
        {R"({"t":"pause","x":-})", "invalid number at line 1 column 19"},
        {R"({"t":"pause","x":1.})", "invalid number at line 1 column 20"},
        {R"({"t":"pause","x":1e999})", "number out of range at line 1 column 22"},
        {R"({"t":"pause","x":"\ud800"})", "unexpected end of hex escape at line 1 column 25"},
        {R"({"t":"pause","x":"\udc00"})",
         "lone leading surrogate in hex escape at line 1 column 24"},
        {R"({"t":"pause","x":"\ud800\u0041"})",
         "lone leading surrogate in hex escape at line 1 column 30"},
        {R"({"t":"pause","x":"\u12)", "EOF while parsing a string at line 1 column 22"},
        {R"({"t":"pause","x":"ab)", "EOF while parsing a string at line 1 column 20"},
        {"{\"t\":\"pause\",\"x\":\"a\tb\"}",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 20"},
        {"{\"t\":\"pause\",\"x\":\"\xFF\"}", "invalid unicode code point at line 1 column 20"},
        {nested_member(127), "recursion limit exceeded at line 1 column 144"},
        {std::string(128, '['),
         "invalid type: sequence, expected variant identifier at line 1 column 1"},
        {R"(["pause",)" + std::string(127, '['), "recursion limit exceeded at line 1 column 136"},
    };
    for (const auto& c : cases) {
        const auto read = parse_command(c.line);
        // A line that is wrongly accepted stops the test, since error() may be asked only of a
        // refused one.
        ASSERT_FALSE(read.has_value()) << c.line;
        EXPECT_EQ(read.error(), c.reason) << c.line;
    }
}

// The written line is the tag, the fields in the order the array form uses, and one LF. The
// settings given as b, a come out as a, b, so the output doesn't depend on the order of insertion.
// An unset shader is written as null, not dropped, and a line break inside a value is escaped, so
// the only raw LF is the one at the end.
TEST(CommandWrite, WritesTheTagFirstAndEveryField) {
    struct Case {
        Command command;
        std::string line;
    } cases[] = {
        {{Command::SaveSlot{3}}, "{\"t\":\"saveSlot\",\"slot\":3}\n"},
        {{Command::Cheats{}}, "{\"t\":\"cheats\"}\n"},
        {{Command::FastForward{true}}, "{\"t\":\"fastForward\",\"on\":true}\n"},
        {{Command::Settings{{{"b", "1"}, {"a", "2"}}, std::nullopt}},
         "{\"t\":\"settings\",\"settings\":{\"a\":\"2\",\"b\":\"1\"},\"shader\":null}\n"},
        {{Command::CoreOption{"k", "say \"hi\"\nthen"}},
         "{\"t\":\"coreOption\",\"key\":\"k\",\"value\":\"say \\\"hi\\\"\\nthen\"}\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(write_command(c.command), c.line);
}

// Strips the LF that the writers add and checks that it was the only one, since a raw line break
// inside would split the message in two for a reader that goes line by line. The checks are EXPECT
// because ASSERT can't be used in a function that returns a value. The line must not be empty, as
// back() and pop_back() need a character.
std::string without_lf(std::string line) {
    EXPECT_EQ(line.back(), '\n');
    line.pop_back();
    EXPECT_EQ(line.find('\n'), std::string::npos);
    return line;
}

// Write and read are checked against each other, so a field that one side forgets or renames makes
// the command come back different or refused.
TEST(CommandWrite, EveryVariantReadsBackEqual) {
    // One entry for each tag in the list above. Nothing ties this array to the type, so a new
    // command has to be added by hand. The texts hold what escaping can break: an empty key, a
    // control byte, a tab, a backslash, quotes, CR LF and a four-byte character.
    const Command all[] = {
        {Command::Pause{}},
        {Command::PauseShown{}},
        {Command::Resume{}},
        {Command::SaveSlot{0}},
        {Command::LoadSlot{4294967295u}},
        {Command::Quit{}},
        {Command::FastForward{true}},
        {Command::Stats{false}},
        {Command::Disc{2}},
        {Command::Settings{{{"", "\x01"}, {"video_vsync", "true"}, {"\xC3\xA9", "\t\\"}},
                           "/s/crt \"x\".slangp"}},
        {Command::CoreOption{"snes9x_region", "PAL\r\n/\xF0\x9F\x8E\xAE"}},
        {Command::Cheats{}},
    };
    for (const Command& c : all) {
        const std::string line = without_lf(write_command(c));
        EXPECT_EQ(parse_command(line), c) << line;
    }
}

// The counterpart of Accepted for the other direction of messages.
struct AcceptedEvent {
    std::string line;
    Event event;
};

TEST(EventRead, AcceptsTheLinesBothEndsMayWrite) {
    // Paused is lenient: absent members take their defaults (no screenshot, fast forward off, no
    // discs, disc 0), and the array form may stop early, as in ["paused",null,true]. Commands
    // don't allow that, and neither does stateSaved, which is refused below when ok is absent. A
    // whole number such as 60 is accepted for a floating-point field.
    const AcceptedEvent cases[] = {
        {R"({"t":"paused"})", {Event::Paused{}}},
        {R"({"slot":2,"ok":true,"t":"stateSaved"})", {Event::StateSaved{2, true}}},
        {R"({"t":"resumed","note":"x"})", {Event::Resumed{}}},
        {R"({"t":"toast","text":"Saved","level":1})", {Event::Toast{"Saved"}}},
        {R"({"t":"started","core":"Snes9x","fps":60,"sample_rate":32040,"width":256,"height":224})",
         {Event::Started{"Snes9x", 60, 32040, 256, 224}}},
        {R"({"t":"stateLoaded","slot":4294967295,"ok":false})",
         {Event::StateLoaded{4294967295u, false}}},
        {R"({"t":"paused","screenshot":"/p.png","discs":["A","B"],"disc":1})",
         {Event::Paused{"/p.png", false, {"A", "B"}, 1}}},
        {R"(["paused",null,true])", {Event::Paused{std::nullopt, true, {}, 0}}},
        {"{\"t\":\"ended\",\"reason\":\"quit\"}   \r", {Event::Ended{"quit"}}},
    };
    for (const auto& c : cases) {
        const auto read = read_event(c.line);
        // The test ends at the first refused line, so the comparison below has a value to look at.
        ASSERT_TRUE(read.has_value()) << c.line << ": " << read.error();
        EXPECT_EQ(*read, c.event) << c.line;
    }
}

TEST(EventRead, RefusesEachFaultWithItsExactReason) {
    // As with the commands, the order is part of the message, and a new event has to be added here
    // as well.
    const std::string tags = "`started`, `paused`, `resumed`, `stateSaved`, `stateLoaded`, "
                             "`toast`, `error`, `ended`";
    // The same split as for commands holds: faults in an event's fields carry no position, faults
    // in the tag or the JSON text do. The name fast_forward is a member of paused, not a tag, so
    // it is unknown here. Two objects on one line are refused at the first character of the
    // second, column 16, rather than read as two events.
    const Refused cases[] = {
        {R"({"t":"started","core":"Snes9x","fps":60,"sample_rate":32040,"width":256})",
         "missing field `height`"},
        {R"({"t":"started","core":"c","fps":null,"sample_rate":1,"width":1,"height":1})",
         "invalid type: unit value, expected f64"},
        {R"({"t":"stateLoaded","slot":-1,"ok":true})", "invalid value: integer `-1`, expected u32"},
        {R"({"t":"stateLoaded","slot":4294967296,"ok":true})",
         "invalid value: integer `4294967296`, expected u32"},
        {R"({"t":"stateSaved","slot":1,"ok":"true"})",
         "invalid type: string \"true\", expected a boolean"},
        {R"({"t":"toast","text":"a","text":"b"})", "duplicate field `text`"},
        {R"({"t":"paused","discs":"A"})", "invalid type: string \"A\", expected a sequence"},
        {R"({"t":"paused","discs":["A",1]})", "invalid type: integer `1`, expected a string"},
        {R"({"t":"error"})", "missing field `message`"},
        {R"(["stateSaved",1])",
         "invalid length 1, expected struct variant Event::StateSaved with 2 elements"},
        {R"({"t":"Paused"})",
         "unknown variant `Paused`, expected one of " + tags + " at line 1 column 13"},
        {R"({"t":"fast_forward"})",
         "unknown variant `fast_forward`, expected one of " + tags + " at line 1 column 19"},
        {R"({"ok":true})", "missing field `t` at line 1 column 11"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {R"({"t":"resumed"}{"t":"resumed"})", "trailing characters at line 1 column 16"},
    };
    for (const auto& c : cases) {
        const auto read = read_event(c.line);
        ASSERT_FALSE(read.has_value()) << c.line;
        EXPECT_EQ(read.error(), c.reason) << c.line;
    }
}

TEST(EventWrite, LaysOutEachMemberAsThePlayerSendsIt) {
    struct Case {
        Event event;
        std::string line;
    } cases[] = {
        {{Event::Resumed{}}, "{\"t\":\"resumed\"}\n"},
        {{Event::Started{"Snes9x", 60.0, 44100.0, 256, 224}},
         "{\"t\":\"started\",\"core\":\"Snes9x\",\"fps\":60.0,\"sample_rate\":44100.0,\"width\":"
         "256,"
         "\"height\":224}\n"},
        {{Event::Started{"c", 59.727500569606, 32040.5, 0, 0}},
         "{\"t\":\"started\",\"core\":\"c\",\"fps\":59.727500569606,\"sample_rate\":32040.5,"
         "\"width\":0,\"height\":0}\n"},
        {{Event::Paused{}},
         "{\"t\":\"paused\",\"screenshot\":null,\"fast_forward\":false,\"discs\":[],\"disc\":0}\n"},
        {{Event::Paused{"/r/paused.png", true, {"Disc 1", "Disc 2"}, 1}},
         "{\"t\":\"paused\",\"screenshot\":\"/r/paused.png\",\"fast_forward\":true,"
         "\"discs\":[\"Disc 1\",\"Disc 2\"],\"disc\":1}\n"},
        {{Event::Toast{"a\"b\\c\nd\xC3\xA9/\x01\x1F\b\f\r\t"}},
         "{\"t\":\"toast\",\"text\":\"a\\\"b\\\\c\\nd\xC3\xA9/\\u0001\\u001f\\b\\f\\r\\t\"}\n"},
        {{Event::StateSaved{3, false}}, "{\"t\":\"stateSaved\",\"slot\":3,\"ok\":false}\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(write_event(c.event), c.line);
}

// JSON has no notation for NaN or infinity, so the writer puts null, and the reader refuses null
// for a number. A started event with such a rate therefore can't cross the pipe: the line is well
// formed, but the other end gets an error instead of an event.
TEST(EventWrite, ANumberThatIsNotFiniteIsWrittenAsNullAndRefusedBack) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::string line = write_event({Event::Started{"c", std::nan(""), -inf, 1, 1}});
    EXPECT_EQ(line,
              "{\"t\":\"started\",\"core\":\"c\",\"fps\":null,\"sample_rate\":null,\"width\":1,"
              "\"height\":1}\n");
    // The line is valid JSON with a known tag, so the reason concerns a field and has no position.
    // It names fps because that is the first of the two nulls in the text.
    EXPECT_EQ(read_event(without_lf(line)).error(), "invalid type: unit value, expected f64");
}

// Equality includes the floating-point rates, so the writer has to print enough digits for the
// same double to come back: 59.82609935205329 would fail if it were rounded to fewer places.
TEST(EventWrite, EveryVariantReadsBackEqual) {
    // One entry for each of the eight event tags; a new event has to be added by hand, as for the
    // commands. The error text holds a line break, which without_lf would catch if it were written
    // raw.
    const Event all[] = {
        {Event::Started{"Beetle PSX HW", 59.82609935205329, 44100, 640, 480}},
        {Event::Paused{"/data/retro/paused.png", true, {"Disc 1", "Disc \"2\""}, 1}},
        {Event::Resumed{}},
        {Event::StateSaved{4, true}},
        {Event::StateLoaded{0, false}},
        {Event::Toast{"Saved to slot 1 \xE2\x9C\x93"}},
        {Event::Error{"the core couldn't load the game\n(os error 2)"}},
        {Event::Ended{"quit"}},
    };
    for (const Event& e : all) {
        const std::string line = without_lf(write_event(e));
        EXPECT_EQ(read_event(line), e) << line;
    }
}

// The suffix is joined straight to the base, with no separator beyond its own dash and no change
// to the folder part. Both names come from the one base, so a program that knows the base can work
// out the two pipes.
TEST(PipeNames, AppendTheSuffixesToTheBase) {
    const auto names = pipe_names("/run/user/0/vantrel-retro-1-2");
    EXPECT_EQ(names.command, "/run/user/0/vantrel-retro-1-2-cmd");
    EXPECT_EQ(names.event, "/run/user/0/vantrel-retro-1-2-evt");
}

} // namespace
} // namespace vt::retro_common
