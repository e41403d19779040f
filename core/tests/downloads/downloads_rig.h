// What the queue and transfer tests share: a state on a scratch data folder, read-outs of its
// entries and waits for a status.
#pragma once

#include "downloads/state.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace vt::test {

using namespace std::chrono_literals;

inline std::optional<downloads::Item> item_of(downloads::DownloadsState& state,
                                              const std::string& id) {
    std::lock_guard lock(state.items_lock);
    for (const auto& item : state.items)
        if (item.id == id) return item;
    return std::nullopt;
}

// Polls until ok() holds, at most limit; the last answer.
inline bool eventually(const std::function<bool()>& ok, std::chrono::milliseconds limit = 10s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!ok()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

inline bool settles(downloads::DownloadsState& state, const std::string& id,
                    downloads::Status status, std::chrono::milliseconds limit = 10s) {
    return eventually(
        [&] {
            auto item = item_of(state, id);
            return item && item->status == status;
        },
        limit);
}

inline std::size_t running(downloads::DownloadsState& state) {
    std::lock_guard lock(state.tasks_lock);
    return state.tasks.size();
}

struct Rig {
    ScratchDir dir;
    fs::path data = dir / "data";
    fs::path videos = dir / "videos";
    std::shared_ptr<downloads::DownloadsState> state;

    Rig() {
        fs::create_directories(data);
        // The program's own read time-out: a held answer waits on the test's steps, which a
        // loaded machine can stretch past any short one.
        state = downloads::open_state(data);
    }
    // A new download of video from url into the videos folder: its id.
    std::string add(const std::string& video, const std::string& url, Json meta = nullptr) {
        if (meta.is_null()) meta = Json{{"name", "Film " + video}};
        auto id = downloads::add(state, {meta, video, std::nullopt, "", url, {}}, videos);
        EXPECT_TRUE(id) << (id ? "" : id.error());
        return id ? *id : "";
    }
};

} // namespace vt::test
