// The pieces of the request body: Base64, the language names and the prompt.
#include "aisubs/request_body.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

TEST(AiSubsBody, Base64OfRfc4648) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\0\xff\xfe\x3e\x3f", 5), "AP/+Pj8="}, // "+" and "/" of the alphabet
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(aisubs::base64(bytes), text) << text;
    // Longer than one encoding line of other encoders: no line breaks.
    EXPECT_EQ(aisubs::base64(std::string(300, 'x')).find('\n'), std::string::npos);
}

TEST(AiSubsBody, LanguageNamesAreTheFifteenCodesElseEnglish) {
    const std::pair<const char*, const char*> cases[] = {
        {"spa", "Spanish"},    {"fre", "French"},  {"ger", "German"},  {"ita", "Italian"},
        {"por", "Portuguese"}, {"swe", "Swedish"}, {"pol", "Polish"},  {"rus", "Russian"},
        {"tur", "Turkish"},    {"ara", "Arabic"},  {"hin", "Hindi"},   {"jpn", "Japanese"},
        {"kor", "Korean"},     {"chi", "Chinese"}, {"dut", "Dutch"},   {"eng", "English"},
        {"fra", "English"},    {"deu", "English"}, {"ENG", "English"}, {"GER", "English"},
        {"ger ", "English"},   {"de", "English"},  {"", "English"},    {"german", "English"},
    };
    for (const auto& [code, name] : cases)
        EXPECT_EQ(aisubs::language_name(code), name) << '"' << code << '"';
}

TEST(AiSubsBody, PromptWithAndWithoutContext) {
    EXPECT_EQ(aisubs::prompt("French", {}), "Subtitle this audio in French.");
    EXPECT_EQ(aisubs::prompt("French", {"Bonsoir.", "Line\ntwo"}),
              "Previous subtitles, for context only (do not repeat them):\n- Bonsoir.\n"
              "- Line\ntwo\nSubtitle this audio in French.");
    const auto instruction = aisubs::system_instruction("French");
    EXPECT_EQ(std::count(instruction.begin(), instruction.end(), '\n'), 8);
    std::size_t named = 0;
    for (auto at = instruction.find("French"); at != std::string::npos;
         at = instruction.find("French", at + 1))
        ++named;
    EXPECT_EQ(named, 3u);
    EXPECT_EQ(
        aisubs::safety_settings({"A", "B"}).dump(),
        R"([{"category":"A","threshold":"BLOCK_NONE"},{"category":"B","threshold":"BLOCK_NONE"}])");
}

TEST(AiSubsBody, TheTextIsTheBodysDumpWithTheAudioInPlace) {
    // Context lines that look like the field the audio goes into, quotes, a line break and a
    // byte that isn't UTF-8 (replaced, as the dump does); audio of every byte value.
    std::string audio;
    for (int i = 0; i < 1000; ++i)
        audio += char(i * 7);
    const std::vector<std::string> context = {R"(say "data":"" here)", "two\nlines", "bad \xff"};
    for (const auto& [bytes, lines] : {std::pair{audio, context}, std::pair{std::string(), context},
                                       std::pair{audio, std::vector<std::string>{}}})
        EXPECT_EQ(aisubs::request_text(bytes, "German", lines),
                  aisubs::request_body(bytes, "German", lines)
                      .dump(-1, ' ', false, Json::error_handler_t::replace));
}

} // namespace
} // namespace vt
