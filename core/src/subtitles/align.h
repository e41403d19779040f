// "subsync.align": the subtitle file downloaded, then on the blocking pool its cue times read,
// every audio stretch's file read into a speech profile and deleted, and the timing found.
#pragma once

#include "http/client.h"
#include "runtime/json.h"
#include "subtitles/audio.h"

#include <tl/expected.hpp>

#include <string>
#include <vector>

namespace vt::subsync {

inline constexpr const char* unreadable_audio = "Couldn't read the video's audio.";
inline constexpr const char* internal_fault = "Something went wrong.";

// The elements of "stretches" with a numeric "start" and a text "path", in order; anything
// that is no array gives none.
std::vector<AudioStretch> read_stretches(const Json& value);

// The blocking job: the reply object or its failure text. Every stretch's file is taken (and
// deleted) whatever the outcome.
tl::expected<Json, std::string> run_alignment(const std::string& text,
                                              const std::vector<AudioStretch>& stretches);

// The command once "subtitleUrl" is read; args is the whole argument object.
awaitable<tl::expected<Json, std::string>> align_command(http::Client client, std::string url,
                                                         Json args);

} // namespace vt::subsync
