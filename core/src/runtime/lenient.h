// The lenient JSON readers: command arguments, add-on answers and stored records are written by
// many hands, so texts may come as numbers or bools, numbers as numeric texts, and what cannot
// be read counts as absent. Each reader takes an already looked-up value, or an object and a
// key (a missing key, or a value that is not an object, reads as absent).
#pragma once

#include "runtime/json.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vt::lenient {

// The member under key, or nullptr when obj is no object or lacks it.
const Json* member(const Json& obj, std::string_view key);

// The members under several keys, found in one walk over obj's members (for readers of many
// members): found[i] is what member(obj, keys[i]) gives. found has keys.size() places.
void members(const Json& obj, std::span<const std::string_view> keys, const Json** found);

// The member under key unless it is missing or null, copied.
std::optional<Json> present(const Json& obj, std::string_view key);

// The member under key when it is a JSON string, as it stands; an empty text otherwise.
std::string string_member(const Json& obj, std::string_view key);

// A string as it stands (not trimmed), a bool as "true"/"false", a number as its JSON text;
// absent for null, arrays, objects and texts that are blank after trimming.
std::optional<std::string> value_text(const Json& value);
std::optional<std::string> value_text(const Json& obj, std::string_view key);

// A signed 64-bit integer: integers as they are (unsigned ones above the range clamped), reals
// truncated and clamped (not-a-number is 0), texts trimmed and read as a decimal integer, else
// as a real number converted like one.
std::optional<std::int64_t> arg_i64(const Json& value);
std::optional<std::int64_t> arg_i64(const Json& obj, std::string_view key);

// A signed 32-bit integer: integers keep their low 32 bits (unsigned ones above the 64-bit
// range give the maximum), reals truncated and clamped, texts trimmed and read as a decimal
// integer that fits.
std::optional<std::int32_t> value_i32(const Json& value);
std::optional<std::int32_t> value_i32(const Json& obj, std::string_view key);

// A whole number that must fit in 32 bits as given: numbers out of range (and infinities or
// not-a-number) are absent instead of wrapped or clamped; texts as for value_i32.
std::optional<std::int32_t> value_whole(const Json& value);
std::optional<std::int32_t> value_whole(const Json& obj, std::string_view key);

// Any JSON number as a real number; texts are absent.
std::optional<double> arg_real(const Json& value);
std::optional<double> arg_real(const Json& obj, std::string_view key);

// A bool as it is, or a text that lower-cased is exactly "true" or "false" (not trimmed).
std::optional<bool> value_bool(const Json& value);
std::optional<bool> value_bool(const Json& obj, std::string_view key);

// An array's elements read by value_text, absent ones left out; absent for no array.
std::optional<std::vector<std::string>> value_strings(const Json& value);
std::optional<std::vector<std::string>> value_strings(const Json& obj, std::string_view key);

// value_strings with no array read as an empty list.
std::vector<std::string> string_values(const Json& list);

// (key, text) for each member of an object whose value is a JSON string, empty ones included.
std::vector<std::pair<std::string, std::string>> text_members(const Json& object);

} // namespace vt::lenient
