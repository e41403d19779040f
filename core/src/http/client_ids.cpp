/*
 * Picks each service's client id anew on every call: the environment's value when it reads as an
 * id, else the given default.
 */
#include "http/client_ids.h"

#include "runtime/text.h"

#include <algorithm>
#include <cstdlib>

namespace vt::endpoints {
namespace {

std::string from_environment(const char* variable, std::string_view fallback) {
    const char* value = std::getenv(variable);
    if (value && reads_as_client_id(value)) return value;
    return std::string(fallback);
}

} // namespace

bool reads_as_client_id(std::string_view text) {
    // all_of holds for an empty range, so empty text has to be ruled out first.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return text::is_ascii_alnum(c) || c == '-' || c == '_';
    });
}

std::string trakt_client_id() {
    return from_environment("VANTREL_TRAKT_CLIENT_ID", kTraktClientId);
}

std::string simkl_client_id() {
    return from_environment("VANTREL_SIMKL_CLIENT_ID", "");
}

} // namespace vt::endpoints
