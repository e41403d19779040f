// Reading a generateContent answer into subtitle cues: the text parts of the first candidate
// (thoughts left out), unfenced and parsed as the lines the instruction asked for.
#pragma once

#include "runtime/json.h"

#include <tl/expected.hpp>

#include <optional>
#include <string>

namespace vt::aisubs {

inline constexpr const char* no_answer = "No answer";
inline constexpr const char* unreadable_answer = "Unreadable answer";

// {"text": words joined by single spaces, "offsetMs": integer or null}.
using Cue = Json;

// The texts of the parts whose "thought" is not true, joined as they are.
std::string answer_text(const Json& parts);

// A text entry, or an object with a text "text" and perhaps a "startOffsetMs" that is a JSON
// integer in 0…2^63−1; nothing when no word is left.
std::optional<Cue> cue_from_segment(const Json& entry);

// cue_from_segment of each entry in order, those that give nothing left out.
Json cues_from_entries(const Json& entries);

// The answer's cues, or no_answer (no candidates[0].content.parts array) or unreadable_answer
// (the text is no JSON, or neither an array nor an object with a "lines" array).
tl::expected<Json, std::string> read_answer(const Json& answer);

} // namespace vt::aisubs
