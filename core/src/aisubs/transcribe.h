// "aisubs.transcribe": one audio chunk of the live player to subtitle lines in the user's
// language. The chunk must be a file the player left in the private run-time folder; it is
// taken (read and deleted) there, sent inline to Gemini with the earlier lines as context, and
// the answer read into cues. Every problem is a word in the reply, never a failed command.
#pragma once

#include "aisubs/services.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vt::aisubs {

// The largest chunk taken; six seconds of 16 kHz mono audio are 192 KB.
inline constexpr std::uintmax_t max_chunk_bytes = 16u << 20;
// A chunk of this size or less is a WAV header at most: no samples, "no audio".
inline constexpr std::size_t kWavHeaderBytes = 44;

// {"lines": [], "error": word}.
Json failed(std::string word);

// The reply's word for an answer that is no 2xx: "key", "quota" or "Gemini answered <n>".
std::string status_word(std::uint16_t status, const std::string& body);

// {"lines": cues} or {"lines": [], "error": word}; the key is read afresh for every chunk.
awaitable<Json> transcribe(Services services, std::string path, std::vector<std::string> context,
                           std::string language);

} // namespace vt::aisubs
