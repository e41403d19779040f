// A stream area on scratch stores for tests: its services with a capturing poster, the command
// rows as the dispatcher runs them, fake add-ons on 127.0.0.1, and session builders.
#pragma once

#include "addons/installed.h"
#include "debrid/cache_checks.h"
#include "dispatch/command_table.h"
#include "store/prefs_store.h"
#include "store/record_store.h"
#include "streams/commands.h"
#include "streams/session.h"
#include "streams/view.h"
#include "support/fake_web.h"
#include "support/scratch.h"
#include "support/table_caller.h"
#include "support/turns.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace vt::test {

using namespace std::chrono_literals;

// The "streams" events' values, in the order they were posted.
class StreamEvents {
  public:
    void push(const Json& event) {
        std::lock_guard lock(m_);
        events_.push_back(event);
        cv_.notify_all();
    }
    // An event as the session table posts it, written as text.
    void post(const std::string& event) { push(Json::parse(event)); }
    bool wait_for(std::size_t n, std::chrono::milliseconds limit = 10s) {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, limit, [&] { return events_.size() >= n; });
    }
    std::vector<Json> all() {
        std::lock_guard lock(m_);
        return events_;
    }
    std::size_t size() {
        std::lock_guard lock(m_);
        return events_.size();
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<Json> events_;
};

// A stored add-on entry serving resources for ids starting "tt" and "kitsu:".
inline Json addon_entry(const std::string& base, const std::string& name,
                        Json resources = Json::array({"stream"})) {
    Json manifest = {{"id", "org.test." + base},
                     {"name", name},
                     {"version", "1.0.0"},
                     {"types", {"movie", "series"}},
                     {"idPrefixes", {"tt", "kitsu:"}},
                     {"resources", resources},
                     {"catalogs", Json::array()}};
    return {{"transportUrl", base + "/manifest.json"}, {"manifest", manifest}};
}

// An add-on's stream resource: the answer and its status, and the paths asked. With turns, each
// answer waits for a turn the test gives.
class FakeAddon {
  public:
    explicit FakeAddon(Json answer, int status = 200, Turns* turns = nullptr)
        : answer_(std::move(answer)), status_(status), turns_(turns) {
        server_.on_get(R"(/stream/.*)", [this](const WebRequest& req, WebAnswer& res) {
            {
                std::lock_guard lock(m_);
                paths_.push_back(req.path);
            }
            if (turns_) turns_->take();
            res.status = status_;
            res.set(answer_.dump(), "application/json");
        });
        server_.start();
    }
    std::string base() const { return server_.base(); }
    std::vector<std::string> paths() {
        std::lock_guard lock(m_);
        return paths_;
    }

  private:
    Json answer_;
    int status_;
    Turns* turns_;
    std::mutex m_;
    std::vector<std::string> paths_;
    FakeServer server_;
};

class StreamRig : public TableCaller {
  public:
    explicit StreamRig(
        std::shared_ptr<debrid::CacheChecks> checks = std::make_shared<debrid::NoCacheChecks>()) {
        services.prefs = store::load_prefs(dir_ / "prefs.json");
        services.records = store::open(dir_ / "records.json");
        services.manifests = std::make_shared<addons::ManifestCache>();
        services.sessions = std::make_shared<streams::play::StreamSessionTable>(
            [this](const std::string& event) { events.post(event); });
        services.cache_checks = std::move(checks);
        services.cached_only = [this] { return cached_only.load(); };
        auto table = std::make_shared<dispatch::CommandTable>();
        streams::register_commands(*table, services);
        table_ = table;
    }
    void install(const std::vector<Json>& entries) {
        addons::save_list(*services.records, "default", entries);
    }
    store::PrefsStore& prefs() { return *services.prefs; }

    StreamEvents events;
    std::atomic<bool> cached_only{false};
    streams::play::Services services;

  private:
    ScratchDir dir_;
};

// A session's view as its table posts it, read back.
inline Json view_of(const streams::play::StreamSession& session) {
    streams::play::RowTexts rows;
    return Json::parse(streams::play::stream_event_text(0, session, rows))["view"];
}

inline addons::Stream stream_of(const Json& value) {
    return *addons::read_stream(value);
}

inline std::vector<addons::Stream> streams_of(const Json& list) {
    std::vector<addons::Stream> out;
    for (const auto& v : list)
        out.push_back(stream_of(v));
    return out;
}

} // namespace vt::test
