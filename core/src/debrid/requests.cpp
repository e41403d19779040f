/*
 * Builds the requests and returns them unsent; sending them and reading the replies is up to the
 * caller. Client and settings come from the service object passed in, and the address is looked up
 * on each call. The sign-in steps build on each other: a code or pin from the first reply goes
 * into the next request.
 */
#include "debrid/requests.h"

namespace vt::debrid::requests {
namespace {

// Joined with nothing in between, so each path brings its own leading slash.
std::string url(Provider provider, std::string_view path) {
    return api_address(provider) + std::string(path);
}

http::Request bearer(http::Request r, const std::string& token) {
    r.header("Authorization", "Bearer " + token);
    return r;
}

} // namespace

http::Request realdebrid_device_code(const DebridService& s) {
    auto r = s.client().get(url(Provider::RealDebrid, "/oauth/v2/device/code"));
    r.query("client_id", s.settings().client_id).query("new_credentials", "yes");
    return r;
}

// The device code travels under the name "code" here.
http::Request realdebrid_credentials(const DebridService& s, const std::string& device_code) {
    auto r = s.client().get(url(Provider::RealDebrid, "/oauth/v2/device/credentials"));
    r.query("client_id", s.settings().client_id).query("code", device_code);
    return r;
}

// Takes the client id as an argument instead of reading it from the settings as the two steps
// before do, so the caller must supply the id that belongs to the secret. The grant type is the
// same whichever kind of code is sent.
http::Request realdebrid_token(const DebridService& s, const std::string& client_id,
                               const std::string& client_secret, const std::string& code) {
    const Headers form{{"client_id", client_id},
                       {"client_secret", client_secret},
                       {"code", code},
                       {"grant_type", s.settings().grant_type}};
    return http::form_post(s.client(), url(Provider::RealDebrid, "/oauth/v2/token"), form,
                           std::nullopt);
}

http::Request alldebrid_pin(const DebridService& s) {
    return s.client().get(url(Provider::AllDebrid, "/v4.1/pin/get"));
}

// Both values are needed, so the caller has to keep them between polls.
http::Request alldebrid_pin_check(const DebridService& s, const std::string& pin,
                                  const std::string& check) {
    return http::form_post(s.client(), url(Provider::AllDebrid, "/v4/pin/check"),
                           {{"pin", pin}, {"check", check}}, std::nullopt);
}

http::Request torbox_device_start(const DebridService& s) {
    auto r = s.client().get(url(Provider::TorBox, "/v1/api/user/auth/device/start"));
    r.query("app", "Vantrel");
    return r;
}

http::Request torbox_device_token(const DebridService& s, const std::string& device_code) {
    auto r = s.client().post(url(Provider::TorBox, "/v1/api/user/auth/device/token"));
    // The code goes as a JSON body, unlike the form posts of the other two services.
    r.with_json(Json{{"device_code", device_code}});
    return r;
}

http::Request account(const DebridService& s, Provider provider, const std::string& token) {
    switch (provider) {
    case Provider::RealDebrid:
        return bearer(s.client().get(url(provider, "/rest/1.0/user")), token);
    case Provider::AllDebrid:
        return bearer(s.client().get(url(provider, "/v4/user")), token);
    case Provider::TorBox:
        return bearer(s.client().get(url(provider, "/v1/api/user/me")), token);
    case Provider::Premiumize: {
        // The key becomes part of the address here, so a log of full request addresses would
        // contain it.
        auto r = s.client().get(url(provider, "/api/account/info"));
        r.query("apikey", token);
        return r;
    }
    // Leaves the switch for the return below, which also gives the function a result on every
    // path.
    case Provider::DebridLink:
        break;
    }
    return bearer(s.client().get(url(provider, "/api/v2/account/infos")), token);
}

} // namespace vt::debrid::requests
