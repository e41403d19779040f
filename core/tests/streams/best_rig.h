// Best play on scratch stores: the stream area's rows with play services whose torrent engine is
// a stand-in that logs its calls, the debrid resolver a test hands in, and the "playStatus"
// events as the bridge posts them.
#pragma once

#include "debrid/resolver.h"
#include "dispatch/bridge.h"
#include "stream_rig.h"
#include "streams/commands.h"
#include "streams/link_cache.h"
#include "streams/rows.h"
#include "support/capture.h"
#include "support/table_caller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vt::test {

// The engine's two calls, answered by `answer` (a failure unless set) and logged; with `wait`,
// a start first waits that long on the clock in use (as the engine waits for a torrent's first
// pieces), ending early when the play that asks is stopped.
class StandInEngine {
  public:
    std::function<streams::play::PlayStart(const addons::Stream&)> answer;
    std::optional<async::Duration> wait;

    streams::play::TorrentEngine calls() {
        streams::play::TorrentEngine e;
        e.open = [this](addons::Stream s, std::string, std::optional<std::int32_t> season,
                        std::optional<std::int32_t> episode, std::optional<std::string>,
                        async::CancelToken cancel, streams::play::PeersFound) {
            return open(this, std::move(s), season, episode, std::move(cancel));
        };
        e.stop = [this](std::string url) { return stop(this, std::move(url)); };
        return e;
    }
    std::vector<std::string> opened() {
        std::lock_guard lock(m_);
        return opened_;
    }
    std::vector<std::string> stopped() {
        std::lock_guard lock(m_);
        return stopped_;
    }
    std::optional<std::int32_t> last_episode() {
        std::lock_guard lock(m_);
        return episode_;
    }

  private:
    static awaitable<streams::play::PlayStart> open(StandInEngine* e, addons::Stream s,
                                                    std::optional<std::int32_t>,
                                                    std::optional<std::int32_t> episode,
                                                    async::CancelToken cancel) {
        {
            std::lock_guard lock(e->m_);
            e->opened_.push_back(s.infoHash.value_or(""));
            e->episode_ = episode;
        }
        if (e->wait && !co_await async::sleep_for(*e->wait, cancel))
            co_return streams::play::play_failure("stopped");
        co_return e->answer ? e->answer(s)
                            : streams::play::play_failure(
                                  "No one is sharing this torrent right now. Try another source.");
    }
    static awaitable<void> stop(StandInEngine* e, std::string url) {
        std::lock_guard lock(e->m_);
        e->stopped_.push_back(std::move(url));
        co_return;
    }
    std::mutex m_;
    std::vector<std::string> opened_;
    std::vector<std::string> stopped_;
    std::optional<std::int32_t> episode_;
};

class BestRig : public TableCaller {
  public:
    explicit BestRig(std::shared_ptr<debrid::DebridResolver> resolver = {},
                     streams::play::BestLimits limits = {}) {
        bridge::set_poster(&Capture::post);
        bridge::set_port(9);
        services.prefs = store::load_prefs(dir_ / "prefs.json");
        services.records = store::open(dir_ / "records.json");
        services.manifests = std::make_shared<addons::ManifestCache>();
        services.sessions = std::make_shared<streams::play::StreamSessionTable>();
        services.cache_checks = resolver ? std::shared_ptr<debrid::CacheChecks>(resolver)
                                         : std::make_shared<debrid::NoCacheChecks>();
        services.cached_only = [] { return false; };
        play.resolver = std::move(resolver);
        play.torrents = engine.calls();
        play.limits = limits;
        play.torrent_direct = [this] { return torrent_direct.load(); };
        auto table = std::make_shared<dispatch::CommandTable>();
        streams::register_commands(*table, services, play);
        table_ = table;
        Capture::instance().clear();
    }
    void install(const std::vector<Json>& entries) {
        addons::save_list(*services.records, "default", entries);
    }
    // "play.best" (or another row) that must not fail as a call.
    Json play_value(Json args, const std::string& name = "play.best") {
        auto r = call(name, std::move(args));
        EXPECT_TRUE(r) << (r ? "" : r.error());
        return r ? *r : Json();
    }
    store::PrefsStore& prefs() { return *services.prefs; }

    StandInEngine engine;
    std::atomic<bool> torrent_direct{false}; // the player setting, as the rig's plays read it
    streams::play::Services services;
    streams::play::PlayServices play;

  private:
    ScratchDir dir_;
};

// The "playStatus" events posted since the last clear, as {token, text} values.
inline std::vector<Json> statuses() {
    std::vector<Json> out;
    for (const auto& text : Capture::instance().texts()) {
        Json m = Json::parse(text);
        if (m["t"] == "e" && m["n"] == "playStatus") out.push_back(m["v"]);
    }
    return out;
}

inline std::vector<std::string> status_texts() {
    std::vector<std::string> out;
    for (const auto& s : statuses())
        out.push_back(s["text"]);
    return out;
}

// A title argument of a movie.
inline Json movie_meta(const std::string& id = "tt0111161") {
    return {{"id", id}, {"type", "movie"}, {"name", "The Long Way"}, {"releaseInfo", "2019"}};
}

} // namespace vt::test
