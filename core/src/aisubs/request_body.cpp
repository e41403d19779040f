/*
 * Turns an audio chunk, a target language and earlier lines into the Json of a transcription
 * request. request_body assembles the whole from the instruction, the prompt, the Base64 audio and
 * the safety settings. request_text runs it with empty audio, dumps the result and splices the
 * Base64 into the empty slot, so the two must agree on how that slot looks.
 */
#include "aisubs/request_body.h"

#include <openssl/evp.h>

#include <array>

namespace vt::aisubs {
namespace {

struct Language {
    std::string_view code;
    std::string_view name;
};

// Where ISO 639-2 has two codes for a language, these are the bibliographic ones: "deu" or "fra"
// match nothing here and end as English.
constexpr std::array<Language, 15> kLanguages{{
    {"spa", "Spanish"},
    {"fre", "French"},
    {"ger", "German"},
    {"ita", "Italian"},
    {"por", "Portuguese"},
    {"swe", "Swedish"},
    {"pol", "Polish"},
    {"rus", "Russian"},
    {"tur", "Turkish"},
    {"ara", "Arabic"},
    {"hin", "Hindi"},
    {"jpn", "Japanese"},
    {"kor", "Korean"},
    {"chi", "Chinese"},
    {"dut", "Dutch"},
}};

constexpr std::array<std::string_view, 4> kCategories{
    "HARM_CATEGORY_HARASSMENT",
    "HARM_CATEGORY_HATE_SPEECH",
    "HARM_CATEGORY_SEXUALLY_EXPLICIT",
    "HARM_CATEGORY_DANGEROUS_CONTENT",
};

// Closes the system instruction as the sample of the answer's shape.
constexpr std::string_view kExampleAnswer =
    R"({"lines":[{"text":"...","startOffsetMs":0}],"sourceLanguage":"en"})";

} // namespace

std::string_view language_name(std::string_view code) {
    for (const auto& language : kLanguages)
        if (language.code == code) return language.name;
    return "English";
}

Json safety_settings(const std::vector<std::string_view>& categories) {
    // Starting from an array makes an empty category list dump as [] and not as null.
    Json list = Json::array();
    for (auto category : categories)
        list.push_back({{"category", category}, {"threshold", "BLOCK_NONE"}});
    return list;
}

std::string base64(std::string_view bytes) {
    // EVP_EncodeBlock takes an int length; chunks are far smaller, but stay correct past it by
    // encoding in blocks of whole 3-byte groups.
    constexpr std::size_t kBlock = 3 * (1u << 28);
    std::string out;
    // Each started group of 3 bytes takes 4 letters: 5 bytes give (5 + 2) / 3 * 4 = 8, plus 1 for
    // the NUL.
    out.resize((bytes.size() + 2) / 3 * 4 + 1); // EVP_EncodeBlock ends with a NUL
    std::size_t written = 0;
    for (std::size_t at = 0; at < bytes.size(); at += kBlock) {
        // kBlock is 805306368, which fits an int. Being a multiple of 3, it lets "=" padding
        // appear only after the last block.
        const std::size_t n = std::min(kBlock, bytes.size() - at);
        // The returned count leaves out the NUL, so the next block overwrites it and the pieces
        // join without a gap.
        written += std::size_t(
            EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written),
                            reinterpret_cast<const unsigned char*>(bytes.data() + at), int(n)));
    }
    // Cuts off the final NUL; for empty input written is still 0 and the result is an empty
    // string.
    out.resize(written);
    return out;
}

std::string system_instruction(std::string_view language) {
    // language is a name such as "German", not a code, since it is set into sentences. The copy is
    // there because a string_view can't be joined to a literal with +.
    const std::string l(language);
    return "You write live TV subtitles. The audio is a few seconds of a TV broadcast.\n"
           "Transcribe what is said and translate it into " +
           l + ". If the speech is already in " + l +
           ", return the transcription.\n"
           "Write natural, idiomatic " +
           l +
           " as a professional subtitler would: short lines, correct grammatical gender, keep "
           "names as they are spoken.\n"
           "Split the text into subtitle lines of at most about 42 characters, in spoken order.\n"
           "For each line give startOffsetMs, the time from the start of the audio when it "
           "begins.\n"
           "If there is no intelligible speech (music, noise), return an empty \"lines\" array.\n"
           "Never describe sounds, never add notes or explanations.\n"
           "Reply with JSON only:\n" +
           std::string(kExampleAnswer);
}

std::string prompt(std::string_view language, const std::vector<std::string>& context) {
    std::string out;
    // Without context the heading is left out too. With "Hallo." as context and German as
    // language, the text is the heading, "- Hallo." and "Subtitle this audio in German."
    if (!context.empty()) {
        out = "Previous subtitles, for context only (do not repeat them):\n";
        for (const auto& line : context)
            out += "- " + line + "\n";
    }
    return out + "Subtitle this audio in " + std::string(language) + ".";
}

Json request_body(std::string_view audio, std::string_view language,
                  const std::vector<std::string>& context) {
    Json body = Json::object();
    // Json::array is written out so that a list of one object stays a list; with nested braces
    // alone, some compilers collapse it into the object itself.
    body["system_instruction"] = {
        {"parts", Json::array({{{"text", system_instruction(language)}}})}};
    // Empty audio leaves "data":"" here, the slot request_text looks for.
    Json audio_part = {{"inline_data", {{"mime_type", "audio/wav"}, {"data", base64(audio)}}}};
    Json text_part = {{"text", prompt(language, context)}};
    body["contents"] = Json::array({{{"parts", Json::array({audio_part, text_part})}}});
    body["generationConfig"] = {{"temperature", 0.2},
                                {"responseMimeType", "application/json"},
                                {"thinkingConfig", {{"thinkingLevel", "minimal"}}}};
    // The inner braces call the vector's range constructor: the two iterators give all four names,
    // not a list of two items.
    body["safetySettings"] = safety_settings({kCategories.begin(), kCategories.end()});
    return body;
}

std::string request_text(std::string_view audio, std::string_view language,
                         const std::vector<std::string>& context) {
    // The Base64 goes in after the dump: its letters need no escaping, and the serialiser's
    // character-at-a-time escaping of a quarter of a megabyte was most of the request's own
    // time. The first empty "data" is the audio's: only the system instruction (our text) comes
    // before it, the prompt with its outside lines after.
    std::string text =
        request_body({}, language, context).dump(-1, ' ', false, Json::error_handler_t::replace);
    // This matches because the dump is compact; with indentation a space would follow the colon.
    // Quotes inside string values are escaped in the dump, so instruction or prompt text can't
    // match it.
    constexpr std::string_view kEmptyData = R"("data":"")";
    // The pattern has 9 characters, so found at 100 the insertion is at 108, just before the
    // closing quote.
    text.insert(text.find(kEmptyData) + kEmptyData.size() - 1, base64(audio));
    return text;
}

} // namespace vt::aisubs
