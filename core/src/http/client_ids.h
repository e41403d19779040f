// The client ids this build's account services know it by. They are build settings, never
// preferences: each has a default and an override from the environment (a registered id of a
// self-built program, and tests). An override must read as an id (letters, digits, "-" and "_"),
// since it travels in headers and query strings; anything else is ignored.
#pragma once

#include <string>
#include <string_view>

namespace vt::endpoints {

// Trakt's id of this application: 43 characters, sent as "trakt-api-key" and "client_id".
inline constexpr std::string_view kTraktClientId = "vantrel-desktop-public-lists-client-id-0001";

// VANTREL_TRAKT_CLIENT_ID when it reads as an id, else kTraktClientId.
std::string trakt_client_id();

// VANTREL_SIMKL_CLIENT_ID when it reads as an id, else empty: SIMKL isn't set up by default.
std::string simkl_client_id();

// Whether text is a client id: at least one of letters, digits, "-" and "_", nothing else.
bool reads_as_client_id(std::string_view text);

} // namespace vt::endpoints
