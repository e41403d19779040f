// Turning what a handler gives into a command's outcome: the small adapters that command rows
// put around handlers.
#pragma once

#include "dispatch/args.h"
#include "runtime/json.h"

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vt::dispatch {

inline Outcome failure(std::string text) {
    return tl::unexpected(std::move(text));
}

// "nothing": a handler without a result answers null.
inline Outcome nothing() {
    return Json(nullptr);
}

// "record": the JSON form of a record or a list of records (to_json next to the record). A
// record that cannot be written throws, which the request answers "Something went wrong.".
template <class T> Outcome record(const T& value) {
    return Json(value);
}

// "optional": the value, or null.
template <class T> Outcome optional_value(const std::optional<T>& value) {
    return json::or_null(value);
}

// The text of a handler's error: a text as it is; any other error type provides
// `std::string error_text(const E&)` next to itself (found by argument-dependent lookup).
inline std::string error_text(const std::string& e) {
    return e;
}

// "checked": null, or the failure with the error's text.
template <class E> Outcome checked(const tl::expected<void, E>& result) {
    if (result) return Json(nullptr);
    return failure(error_text(result.error()));
}

// "checked value": the result's JSON form, or the failure with the error's text.
template <class T, class E> Outcome checked_value(const tl::expected<T, E>& result) {
    if (result) return Json(*result);
    return failure(error_text(result.error()));
}

} // namespace vt::dispatch
