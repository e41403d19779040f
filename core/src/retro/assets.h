// The frontend assets from libretro's build server: "retro.update" fetches the five asset
// archives into <retro>/updated (staged in "updating", each swapped in only when it unpacked
// into something), then every library system's core, with its progress in the retro settings
// document, a rescan and "retroUpdated" at the end; "retro.downloadCheats" fetches only the
// cheat database.
#pragma once

#include "runtime/async.h"

#include <tl/expected.hpp>

#include <filesystem>
#include <memory>
#include <string>

namespace vt::http {
class Client;
}

namespace vt::retro {

struct RetroState;

// One GET into file (replacing it): the client's text, "libretro's server answered <status>" or
// the file system's text on a failure.
awaitable<tl::expected<void, std::string>>
download_to_file(const http::Client& client, std::string url, std::filesystem::path file);

// The update's body; does nothing while another update runs.
awaitable<void> update_assets(std::shared_ptr<RetroState> state);
// Starts update_assets as a task of its own.
void spawn_update(std::shared_ptr<RetroState> state);

awaitable<tl::expected<void, std::string>>
download_cheat_database(std::shared_ptr<RetroState> state);

} // namespace vt::retro
