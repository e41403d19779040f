// The body of one generateContent request: the system instruction in the target language, the
// chunk inline as Base64 with the prompt (the earlier lines as context), the generation and
// safety settings. Keys stand in the order the service's examples give them.
#pragma once

#include "runtime/json.h"

#include <string>
#include <string_view>
#include <vector>

namespace vt::aisubs {

// The name of a three-letter subtitle language code ("ger" → "German"), compared exactly;
// every other text gives "English".
std::string_view language_name(std::string_view code);

// {"category": name, "threshold": "BLOCK_NONE"} for each name, in order.
Json safety_settings(const std::vector<std::string_view>& categories);

// Standard Base64 (RFC 4648) with "=" padding.
std::string base64(std::string_view bytes);

// The nine lines of the system instruction, joined by line feeds.
std::string system_instruction(std::string_view language);

// The context heading and its "- " lines when there is context, then "Subtitle this audio in
// <language>."
std::string prompt(std::string_view language, const std::vector<std::string>& context);

Json request_body(std::string_view audio, std::string_view language,
                  const std::vector<std::string>& context);
// request_body's compact text (invalid UTF-8 replaced), made without the serialiser's pass over
// the Base64.
std::string request_text(std::string_view audio, std::string_view language,
                         const std::vector<std::string>& context);

} // namespace vt::aisubs
