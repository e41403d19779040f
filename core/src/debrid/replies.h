// How a debrid service's answers are judged, and the sentences that tell the user what went
// wrong. Every sentence names the service by its display name.
#pragma once

#include "debrid/services.h"
#include "http/client.h"
#include "runtime/json.h"

#include <tl/expected.hpp>

#include <optional>
#include <string>

namespace vt::debrid {

// Sign-in and key checks: 401/403 refuse whatever the body; a 2xx must carry a JSON object.
tl::expected<Json, std::string> check_reply(const http::HttpReply& reply, Provider provider);
// The same for answers in AllDebrid's {"status","data","error"} envelope: the "data" object.
tl::expected<Json, std::string> check_alldebrid_reply(const http::HttpReply& reply,
                                                      Provider provider);

// The sentence for a refusal status (401, 403, 429) of a request that needed an account.
std::optional<std::string> status_message(const http::HttpReply& reply, Provider provider);
// A refusal or an error answer of AllDebrid; none when the answer is to be read as a success.
std::optional<std::string> alldebrid_error(const http::HttpReply& reply);

std::string alldebrid_sign_in_error(const std::optional<std::string>& message);
std::string torbox_sign_in_error(const std::optional<std::string>& detail);

// The account's name and premium state as one service's answer to the account check gives them,
// or the sentence for a refusal or an answer without an account.
struct AccountAnswer {
    std::optional<std::string> username;
    bool premium = false;
    std::int64_t premium_until = 0;
};
tl::expected<AccountAnswer, std::string>
read_account(Provider provider, const http::HttpReply& reply, std::int64_t now);

// Premiumize names its accounts only by number: "Customer <id>".
std::optional<std::string> customer_label(const std::optional<std::string>& customer_id);

} // namespace vt::debrid
