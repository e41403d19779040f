// The lenient argument readers every command uses. Each reads an already looked-up value, or
// takes the arguments and a key (a missing key, or arguments that are not an object, read as
// absent). Texts accept numbers and bools as their JSON text; blank texts count as absent.
#pragma once

#include "runtime/headers.h"
#include "runtime/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vt {

namespace bridge {

// The value under key, or null when absent.
const Json& arg(const Json& args, std::string_view key);

std::optional<std::string> value_text(const Json& value);
std::optional<std::string> value_text(const Json& args, std::string_view key);

std::optional<std::int64_t> arg_i64(const Json& value);
std::optional<std::int64_t> arg_i64(const Json& args, std::string_view key);

std::optional<std::int32_t> value_i32(const Json& value);
std::optional<std::int32_t> value_i32(const Json& args, std::string_view key);

std::optional<bool> value_bool(const Json& value);
std::optional<bool> value_bool(const Json& args, std::string_view key);

std::optional<std::vector<std::string>> value_strings(const Json& value);
std::optional<std::vector<std::string>> value_strings(const Json& args, std::string_view key);

// The text of each element of a list (by the value_text rule), absent ones left out; a value
// that is not a list gives none.
std::vector<std::string> string_values(const Json& list);

// (key, text) for each member of an object whose value is a JSON string, empty ones included.
std::vector<std::pair<std::string, std::string>> text_members(const Json& object);

} // namespace bridge

namespace dispatch {

// value_text of the key, or the failure "missing <key>".
tl::expected<std::string, std::string> required_text(const Json& args, std::string_view key);

std::optional<double> arg_real(const Json& value);
std::optional<double> arg_real(const Json& args, std::string_view key);

// The text members of "headers".
Headers arg_headers(const Json& args);

// A title argument, checked: the value itself with its id and name; the area that takes it
// reads the rest.
struct MetaArg {
    std::string id;
    std::string name;
    Json value;
};
tl::expected<MetaArg, std::string> meta_arg(const Json& args, std::string_view key);

// Milliseconds since 1970-01-01 UTC.
std::int64_t now_ms();

} // namespace dispatch
} // namespace vt
