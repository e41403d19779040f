/*
 * Sorts a service's reply into usable JSON or a sentence for the user. The two check functions
 * return one or the other, while the message functions return a sentence or nothing. In both
 * groups the order of the tests decides which sentence wins when status and body disagree.
 */
#include "debrid/replies.h"

#include "runtime/lenient.h"

#include <fmt/format.h>

namespace vt::debrid {
namespace {

bool success(std::uint16_t status) {
    return status >= 200 && status <= 299;
}

std::string refused(Provider p) {
    return fmt::format("{} didn't accept that key.", info(p).display_name);
}

std::string unexpected_reply(Provider p) {
    return fmt::format("{} sent an unexpected reply.", info(p).display_name);
}

std::string not_answering(Provider p, std::uint16_t status) {
    return fmt::format("{} isn't answering right now (error {}). Try again in a moment.",
                       info(p).display_name, status);
}

// A member of another type counts as absent, so callers can read fields from the result without a
// further type check.
const Json* object_member(const Json& value, std::string_view key) {
    const Json* m = lenient::member(value, key);
    return m && m->is_object() ? m : nullptr;
}

} // namespace

tl::expected<Json, std::string> check_reply(const http::HttpReply& reply, Provider provider) {
    // Comes before the general status test, which would otherwise report a refused key as a
    // service that isn't answering.
    if (reply.status == 401 || reply.status == 403) return tl::unexpected(refused(provider));
    if (!success(reply.status)) return tl::unexpected(not_answering(provider, reply.status));
    if (reply.json && reply.json->is_object()) return *reply.json;
    return tl::unexpected(unexpected_reply(provider));
}

tl::expected<Json, std::string> check_alldebrid_reply(const http::HttpReply& reply,
                                                      Provider provider) {
    // Gives body something to refer to when the reply has no JSON; the lookups below then find
    // nothing.
    static const Json null;
    const Json& body = reply.json ? *reply.json : null;
    // The envelope can report an error under any HTTP status, so it is read first. A 200 whose
    // "status" is "error" is a failure, and even a 500 shows the service's own message if it has
    // one. Without a message the key is reported as refused.
    if (lenient::value_text(body, "status") == "error" || reply.status == 401 ||
        reply.status == 403) {
        const Json* error = object_member(body, "error");
        if (auto message = error ? lenient::value_text(*error, "message") : std::nullopt)
            return tl::unexpected(std::move(*message));
        return tl::unexpected(refused(provider));
    }
    if (!success(reply.status)) return tl::unexpected(not_answering(provider, reply.status));
    if (const Json* data = object_member(body, "data")) return *data;
    return tl::unexpected(unexpected_reply(provider));
}

std::optional<std::string> status_message(const http::HttpReply& reply, Provider provider) {
    const auto name = info(provider).display_name;
    switch (reply.status) {
    case 401:
        return fmt::format("{} sign-in has expired. Connect it again in Settings → Debrid.", name);
    case 403:
        return fmt::format("{} refused: is the account premium? Check Settings → Debrid.", name);
    case 429:
        return fmt::format("{} is busy (too many requests). Try again in a minute.", name);
    // Nothing here means only that the status has no sentence of its own; a 500 ends up here too.
    default:
        return std::nullopt;
    }
}

// The HTTP status goes first, so a 401 gives the expired sign-in sentence whatever the body says.
// A body that isn't a JSON object gives no error.
std::optional<std::string> alldebrid_error(const http::HttpReply& reply) {
    if (auto message = status_message(reply, Provider::AllDebrid)) return message;
    if (!reply.json || !reply.json->is_object()) return std::nullopt;
    if (lenient::value_text(*reply.json, "status") != "error") return std::nullopt;
    const Json* error = object_member(*reply.json, "error");
    if (!error) return "AllDebrid couldn't get this torrent.";
    // A code that begins with "AUTH" calls for a new sign-in, so it replaces the service's own
    // message. Other codes show that message, or the general sentence if there is none.
    if (lenient::value_text(*error, "code").value_or("").starts_with("AUTH"))
        return "AllDebrid sign-in has expired. Connect it again in Settings → Debrid.";
    return lenient::value_text(*error, "message").value_or("AllDebrid couldn't get this torrent.");
}

std::string alldebrid_sign_in_error(const std::optional<std::string>& message) {
    return message.value_or("AllDebrid sign-in failed.");
}

std::string torbox_sign_in_error(const std::optional<std::string>& detail) {
    return detail.value_or("TorBox sign-in failed.");
}

// No id gives no label, rather than "Customer " with nothing after it.
std::optional<std::string> customer_label(const std::optional<std::string>& customer_id) {
    if (!customer_id) return std::nullopt;
    return "Customer " + *customer_id;
}

} // namespace vt::debrid
