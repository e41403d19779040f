/*
 * Turns a model's answer into subtitle cues. read_answer takes the parts of the first candidate,
 * joins their texts, strips code fences, parses the rest as JSON and hands the array found to
 * cues_from_entries. Trouble with the answer as a whole gives one of the two error texts, whereas
 * a bad entry is left out and the others are kept.
 */
#include "aisubs/answer.h"

#include "runtime/lenient.h"
#include "runtime/text.h"

#include <cstdint>
#include <string_view>

namespace vt::aisubs {
namespace {

constexpr std::string_view kJsonFence = "```json";
constexpr std::string_view kFence = "```";

// Byte length of the UTF-8 sequence that starts with lead (1 for a stray byte).
std::size_t sequence_length(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF7) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

// The words of text (split at any Unicode white space) joined by single spaces.
std::string joined_words(std::string_view text) {
    std::string out;
    // gap remembers white space until another character follows, so runs shrink to one space and
    // none is written at either end: "  a \n b " becomes "a b".
    bool gap = false;
    while (!text.empty()) {
        if (const std::size_t space = text::leading_space(text)) {
            gap = true;
            text.remove_prefix(space);
            continue;
        }
        if (gap && !out.empty()) out += ' ';
        gap = false;
        // Whole sequences are copied, so the white-space test is made at the start of a character
        // and not at its continuation bytes. The min keeps a sequence cut off at the end of text
        // within bounds.
        const std::size_t n =
            std::min(sequence_length(static_cast<unsigned char>(text[0])), text.size());
        out.append(text.substr(0, n));
        text.remove_prefix(n);
    }
    return out;
}

// The text of an answer without the code fences a model may wrap around JSON.
std::string_view unfenced(std::string_view text) {
    text = text::trim(text);
    // The longer fence must go first: removing plain backticks from "```json" would leave the word
    // json in front of the data. The returned view points into the caller's text, which must
    // outlive it.
    while (text.starts_with(kJsonFence))
        text.remove_prefix(kJsonFence.size());
    while (text.starts_with(kFence))
        text.remove_prefix(kFence.size());
    while (text.ends_with(kFence))
        text.remove_suffix(kFence.size());
    return text::trim(text);
}

// A JSON integer written without fraction or exponent, in 0…2^63−1. nlohmann keeps how a number
// was written: 1200 is an integer, 1200.0 and 12e2 are reals.
Json offset_of(const Json& entry) {
    const Json* value = lenient::member(entry, "startOffsetMs");
    if (!value) return nullptr;
    if (value->is_number_unsigned()) {
        const auto n = value->get<std::uint64_t>();
        // A larger unsigned value would turn negative in the cast, so it gives null, as a missing
        // offset does.
        if (n <= std::uint64_t(INT64_MAX)) return std::int64_t(n);
        return nullptr;
    }
    if (value->is_number_integer() && value->get<std::int64_t>() >= 0)
        return value->get<std::int64_t>();
    return nullptr;
}

} // namespace

std::string answer_text(const Json& parts) {
    std::string out;
    if (!parts.is_array()) return out;
    for (const auto& part : parts) {
        if (!part.is_object()) continue;
        if (const Json* thought = lenient::member(part, "thought");
            thought && thought->is_boolean() && thought->get<bool>())
            continue;
        // Nothing is put between the texts, because one JSON document may be split across parts:
        // "[\"a" and "b\"]" must join to ["ab"].
        if (const Json* text = lenient::member(part, "text"); text && text->is_string())
            out += text->get_ref<const std::string&>();
    }
    return out;
}

std::optional<Cue> cue_from_segment(const Json& entry) {
    // Points into entry to avoid a copy; joined_words makes the cue's own text before the function
    // returns.
    const std::string* text = nullptr;
    Json offset = nullptr;
    if (entry.is_string()) {
        text = &entry.get_ref<const std::string&>();
    } else if (entry.is_object()) {
        const Json* member = lenient::member(entry, "text");
        if (!member || !member->is_string()) return std::nullopt;
        text = &member->get_ref<const std::string&>();
        // An unusable offset does not cost the cue: it is kept with a null offsetMs, just like a
        // plain text entry.
        offset = offset_of(entry);
    } else {
        return std::nullopt;
    }
    std::string words = joined_words(*text);
    if (words.empty()) return std::nullopt;
    return Cue{{"text", std::move(words)}, {"offsetMs", std::move(offset)}};
}

Json cues_from_entries(const Json& entries) {
    Json cues = Json::array();
    if (!entries.is_array()) return cues;
    for (const auto& entry : entries)
        if (auto cue = cue_from_segment(entry)) cues.push_back(std::move(*cue));
    return cues;
}

tl::expected<Json, std::string> read_answer(const Json& answer) {
    const Json* candidates = lenient::member(answer, "candidates");
    if (!candidates || !candidates->is_array() || candidates->empty())
        return tl::unexpected(no_answer);
    const Json* content = lenient::member(candidates->front(), "content");
    const Json* parts = content ? lenient::member(*content, "parts") : nullptr;
    if (!parts || !parts->is_array()) return tl::unexpected(no_answer);

    const std::string text = answer_text(*parts);
    auto value = json::parse_outside(unfenced(text));
    if (!value) return tl::unexpected(unreadable_answer);
    // The lines may come as a bare array or under "lines". An empty array is a valid answer with
    // no cues, not an error.
    if (value->is_array()) return cues_from_entries(*value);
    if (const Json* lines = lenient::member(*value, "lines"); lines && lines->is_array())
        return cues_from_entries(*lines);
    return tl::unexpected(unreadable_answer);
}

} // namespace vt::aisubs
