/*
 * Builds and keeps the process's companion hub. init gathers the file, port, library, input sink
 * and advertising switch into a Config, make_hub loads the saved state and builds the hub from it,
 * and a set-once cell then serves current().
 */
#include "companion/hub.h"

#include "companion/input.h"
#include "companion/saved.h"
#include "mdns/socket.h"
#include "runtime/cells.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace vt::companion {
namespace {

constinit cells::Cell<HubPtr> hub_cell;

} // namespace

CompanionHub::CompanionHub(Config c)
    : file(std::move(c.file)), port(c.port), advertise(c.advertise), library(std::move(c.library)),
      input(std::move(c.input)),
      last_screen(Json{{"fields", Json::array()}, {"pages", Json::array()}, {"page", nullptr}}),
      version(std::move(c.version)) {}

HubPtr make_hub(Config config) {
    // The file must be read before config is moved into the hub, which takes its path away.
    auto loaded = load_saved(config.file);
    auto hub = std::make_shared<CompanionHub>(std::move(config));
    hub->saved = std::move(loaded.saved);
    return hub;
}

std::uint16_t configured_port() {
    const char* text = std::getenv("VANTREL_COMPANION_PORT");
    if (!text) return kDefaultPort;
    const std::string_view s(text);
    unsigned value = 0;
    // The whole text must be a number in range: "8080" is used, while "", "80x", "-1" and "70000"
    // give the default. "0" is accepted and asks for any free port.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size() || value > 65535) return kDefaultPort;
    return static_cast<std::uint16_t>(value);
}

void init(const std::filesystem::path& data_dir, std::string version, Library library) {
    if (hub_cell.is_set()) return;
    Config config;
    config.file = data_dir / "companion.json";
    config.version = std::move(version);
    config.port = configured_port();
    config.library = std::move(library);
    config.input = desktop_input();
    config.advertise = !mdns::switched_off();
    hub_cell.set(make_hub(std::move(config)));
}

HubPtr current() {
    auto hub = hub_cell.get();
    // Null until init has run, so callers test the result.
    return hub ? *hub : nullptr;
}

} // namespace vt::companion
