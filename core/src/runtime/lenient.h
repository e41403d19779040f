// Lenient reading of add-on JSON: add-ons are written by many hands, so texts may come as
// numbers or booleans, numbers as numeric strings, and what cannot be read counts as absent.
#pragma once

#include "runtime/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::lenient {

// A string unchanged, a number as its decimal text, a bool as "true"/"false"; blank texts,
// null, arrays and objects are absent. The text is not trimmed.
std::optional<std::string> read_text(const Json& value);
// The text of obj[key]; absent when obj is no object or lacks the key.
std::optional<std::string> text_at(const Json& obj, std::string_view key);

// An array read element by element as texts, absent elements skipped; no array is absent.
std::optional<std::vector<std::string>> read_texts(const Json& value);
std::optional<std::vector<std::string>> texts_at(const Json& obj, std::string_view key);

// A signed 32-bit number from a JSON number or a string holding a decimal integer (trimmed,
// optional sign).
std::optional<std::int32_t> read_whole(const Json& value);
std::optional<std::int32_t> whole_at(const Json& obj, std::string_view key);

// A JSON bool, or the text "true"/"false" in any letter case.
std::optional<bool> read_flag(const Json& value);

// The member under key, or nullptr when obj is no object or lacks it.
const Json* member(const Json& obj, std::string_view key);

bool is_blank(std::string_view text);
// text without Unicode white space at both ends.
std::string trim_space(std::string_view text);

} // namespace vt::lenient
