// Turning what a handler gives into a command's outcome, and the small adapters that command rows
// put around handlers (defaults, failure texts, the kids-profile rules).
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
    return value ? Json(*value) : Json(nullptr);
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

// Defaults of absent arguments.
inline std::string or_default(std::optional<std::string> text, std::string_view fallback) {
    return text ? std::move(*text) : std::string(fallback);
}
inline constexpr std::string_view kDefaultType = "movie";
inline constexpr std::string_view kDefaultDevice = "TV";
inline constexpr std::string_view kDefaultSourceKind = "m3u";

// Failure texts that rows put in place of a handler's own.
inline constexpr std::string_view kBlockingWorkFailed = "Something went wrong.";
inline constexpr std::string_view kPartyUnreachable = "Couldn't reach the watch party server.";
inline std::string subtitle_download_failure(std::string_view error) {
    return "Couldn't get the subtitles: " + std::string(error);
}

// Season and episode of a video id "<id>:<season>:<episode>"; neither for any other shape.
struct EpisodeNumbers {
    std::optional<std::int32_t> season;
    std::optional<std::int32_t> episode;
};
EpisodeNumbers episode_numbers(std::string_view video_id);

// "series" for a video id holding ":", "movie" otherwise.
std::string_view series_or_movie(std::string_view video_id);

// The kids-profile rules: a failure text when the rule refuses, checked before any argument.
inline constexpr std::string_view kKidsAddOnlyKids = "A kids profile can only add kids profiles.";
inline constexpr std::string_view kKidsCantChange = "A kids profile can't change profiles.";
std::optional<std::string> kids_add_rule(bool kids_profile, const Json& args);
std::optional<std::string> kids_change_rule(bool kids_profile);

} // namespace vt::dispatch
