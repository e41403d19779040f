// The requests of the sign-in, one function a row of the services' API: method, path, query,
// body and authorisation. Addresses are read when a request is made.
#pragma once

#include "debrid/accounts.h"
#include "http/client.h"

#include <string>

namespace vt::debrid::requests {

http::Request realdebrid_device_code(const DebridService& s);
http::Request realdebrid_credentials(const DebridService& s, const std::string& device_code);
// Both the device sign-in's tokens and the renewal: code is the device code or the refresh token.
http::Request realdebrid_token(const DebridService& s, const std::string& client_id,
                               const std::string& client_secret, const std::string& code);
http::Request alldebrid_pin(const DebridService& s);
http::Request alldebrid_pin_check(const DebridService& s, const std::string& pin,
                                  const std::string& check);
http::Request torbox_device_start(const DebridService& s);
http::Request torbox_device_token(const DebridService& s, const std::string& device_code);
// The account check with token: a Bearer header, or Premiumize's key in the query.
http::Request account(const DebridService& s, Provider provider, const std::string& token);

} // namespace vt::debrid::requests
