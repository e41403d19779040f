// Reading Gemini's answer into cues: the candidate's text parts, the fences around them, the
// entries and their offsets.
#include "aisubs/answer.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

// An answer whose first candidate has these parts (JSON text).
Json with_parts(const std::string& parts) {
    // The parts are pasted in as raw JSON, not passed as a value, so a row can split a text
    // anywhere between parts or put an object where the array belongs.
    return Json::parse(R"({"candidates":[{"content":{"role":"model","parts":)" + parts +
                       R"(},"finishReason":"STOP"}]})");
}

// One text part holding text.
Json with_text(const std::string& text) {
    // The innermost braces make the part an object; with one pair fewer it would become the array
    // ["text", ...]. dump() escapes quotes and line breaks, so the text survives being pasted and
    // parsed again.
    return with_parts(Json::array({{{"text", text}}}).dump());
}

// Folds both outcomes into one string, so that a single column of the table can expect either cues
// or an error.
std::string read(const Json& answer) {
    auto cues = aisubs::read_answer(answer);
    return cues ? json::dump(*cues) : "error: " + cues.error();
}

// Two errors are told apart. "No answer" means that no array of parts could be reached, and
// "Unreadable answer" that the parts' joined text holds no list of lines. An empty "lines" is
// neither: it gives an empty list of cues.
TEST(AiSubsAnswer, ReadAnswerAsOneTable) {
    // The answer says "startOffsetMs" and the cue "offsetMs". Several wrappings must all come down
    // to this one cue: a plain object, fences with or without "json", repeated fences, and a text
    // split in the middle of a key, whose parts are joined with nothing between them.
    const std::string hello = R"([{"text":"Hello there","offsetMs":1200}])";
    // Entries may be objects or bare texts, and a bare text gets a null offset. Runs of white
    // space, U+00A0 included, shrink to one space; blank entries and those whose text isn't a
    // string are dropped.
    struct Case {
        const char* what;
        Json answer;
        // An offset is kept only when it is written as a whole number from 0 to
        // 9223372036854775807, the int64 maximum. 1200.0, 12e2, -5, "1200" and one past the
        // maximum become null, but their cue stays.
        std::string cues;
    } cases[] = {
        {"plain object", with_text(R"({"lines":[{"text":"Hello there","startOffsetMs":1200}]})"),
         hello},
        {"json fence",
         with_text("```json\n{\"lines\":[{\"text\":\"Hello there\",\"startOffsetMs\":1200}]}\n```"),
         hello},
        {"plain fence, padded",
         with_text("  \n```\n[{\"text\":\"Hello there\",\"startOffsetMs\":1200}]\n```  \n"), hello},
        {"repeated fences",
         with_text("```json```json```[{\"text\":\"Hello there\",\"startOffsetMs\":1200}]``````"),
         hello},
        {"bare array of texts", with_text(R"(["One line", "Two  lines"])"),
         R"([{"text":"One line","offsetMs":null},{"text":"Two lines","offsetMs":null}])"},
        {"text split over parts, thoughts left out",
         with_parts(
             R"([{"text":"I think it says hello","thought":true},{"text":"{\"lines\":[{\"te"},
                        {"inlineData":{}},{"text":"xt\":\"Hello there\",\"startOffsetMs\":1200}]}","thought":false}])"),
         hello},
        {"offsets",
         with_text(
             R"({"lines":[{"text":"a","startOffsetMs":1200},{"text":"b","startOffsetMs":1200.0},
                    {"text":"c","startOffsetMs":1200.5},{"text":"d","startOffsetMs":-5},
                    {"text":"e","startOffsetMs":"1200"},{"text":"f","startOffsetMs":12e2},
                    {"text":"g"},{"text":"h","startOffsetMs":9223372036854775807},
                    {"text":"i","startOffsetMs":9223372036854775808},{"text":"j","startOffsetMs":0},
                    {"text":"k","startOffsetMs":null}]})"),
         R"([{"text":"a","offsetMs":1200},{"text":"b","offsetMs":null},{"text":"c","offsetMs":null},)"
         R"({"text":"d","offsetMs":null},{"text":"e","offsetMs":null},{"text":"f","offsetMs":null},)"
         R"({"text":"g","offsetMs":null},{"text":"h","offsetMs":9223372036854775807},)"
         R"({"text":"i","offsetMs":null},{"text":"j","offsetMs":0},{"text":"k","offsetMs":null}])"},
        {"words joined by single spaces, blank entries dropped",
         with_text("{\"lines\":[{\"text\":\"  Guten\\u00A0 Abend,\\n\\tmeine  Damen \"},"
                   "{\"text\":\" \\u3000 \\n\"},\"\",{\"text\":42},{\"startOffsetMs\":5},7,null,"
                   "[\"x\"],\"Und  Herren\"],\"sourceLanguage\":\"de\"}"),
         R"([{"text":"Guten Abend, meine Damen","offsetMs":null},{"text":"Und Herren","offsetMs":null}])"},
        {"no lines", with_text(R"({"lines":[]})"), "[]"},
        {"no candidates", Json::parse(R"({"promptFeedback":{"blockReason":"SAFETY"}})"),
         "error: No answer"},
        {"empty candidates", Json::parse(R"({"candidates":[]})"), "error: No answer"},
        {"no content", Json::parse(R"({"candidates":[{"finishReason":"SAFETY"}]})"),
         "error: No answer"},
        {"parts no array", with_parts(R"({"text":"[]"})"), "error: No answer"},
        {"blank text", with_text(" \n "), "error: Unreadable answer"},
        {"only thoughts", with_parts(R"([{"text":"[]","thought":true}])"),
         "error: Unreadable answer"},
        {"prose", with_text("Here are your subtitles: none."), "error: Unreadable answer"},
        {"object without lines", with_text(R"({"subtitles":[]})"), "error: Unreadable answer"},
        {"lines no array", with_text(R"({"lines":"Hello"})"), "error: Unreadable answer"},
        {"a bare text", with_text(R"("Hello")"), "error: Unreadable answer"},
    };
    // EXPECT instead of ASSERT lets the remaining rows run after a failure, and the row's label
    // says which one broke.
    for (const auto& c : cases)
        EXPECT_EQ(read(c.answer), c.cues) << c.what;
}

} // namespace
} // namespace vt
