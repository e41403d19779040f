// The transfer of one download: the item's link fetched into its partial file, resumed from the
// partial file's size, renamed into place at the end; then the outcome recorded, saved,
// published and the next queued entry started. An aborted transfer (pause, removal) records
// nothing; it only lets go of the partial file.
#pragma once

#include "runtime/async.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vt::downloads {

struct DownloadsState;

// Spawned by start_queued once the item is "downloading"; `registered` is set once its handle
// is in `tasks` under serial.
awaitable<void> run_transfer(std::string id, std::shared_ptr<DownloadsState> state,
                             std::uint64_t serial, async::Oneshot<bool> registered,
                             async::CancelToken token);

} // namespace vt::downloads
