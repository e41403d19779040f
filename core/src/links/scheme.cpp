/*
 * Makes the running program's path valid UTF-8 by a round trip through the JSON library and
 * registers it as the link scheme's handler.
 */
#include "links/scheme.h"

#include "platform/protocol.h"

#include <nlohmann/json.hpp>

namespace vt::links {

std::string valid_utf8(std::string_view bytes) {
    // The JSON writer's replacing mode does exactly this; unwrap its quoted, escaped text.
    std::string text(bytes);
    // The writer's default mode throws on invalid UTF-8; with replace, the bytes a, 0xFF, b come
    // back as a, U+FFFD, b.
    auto dumped =
        nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return nlohmann::json::parse(dumped).get<std::string>();
}

void register_link_protocol(const platform::Protocol& protocol, const std::string& program) {
    protocol.register_handler({"vantrel", "Vantrel", program});
}

void register_link_protocol() {
    auto program = platform::running_program();
    auto protocol = platform::Protocol::for_current_user();
    if (!program || !protocol) return;
    register_link_protocol(*protocol, valid_utf8(program->string()));
}

} // namespace vt::links
