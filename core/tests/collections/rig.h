// The collections' rows over real stores in a scratch folder, with the fake TMDB and fakes of
// Trakt, MDBList and a file host on 127.0.0.1.
#pragma once

#include "addons/manifest_cache.h"
#include "catalog/tmdb.h"
#include "collections/commands.h"
#include "dispatch/command_table.h"
#include "profiles/current.h"
#include "store/prefs_store.h"
#include "store/record_store.h"
#include "support/core_rig.h"
#include "support/fake_tmdb.h"
#include "support/fake_web.h"
#include "support/scratch.h"

#include <httplib.h>

#include <fmt/format.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vt::test {

// A small web service: canned answers by path, with a count of requests per path and of those
// in flight at once, and an optional delay.
class FakeLists {
  public:
    struct Answer {
        int status = 200;
        std::string body;
        std::string type = "application/json";
    };
    FakeLists() {
        server.routes().new_task_queue = [] { return new httplib::ThreadPool(32); };
        server.routes().Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
            const int now = ++in_flight;
            for (int seen = max_in_flight;
                 now > seen && !max_in_flight.compare_exchange_weak(seen, now);) {
            }
            Answer answer{404, R"({"error":"not found"})"};
            {
                std::lock_guard guard(lock);
                ++hits[req.path];
                headers.push_back(req.headers);
                auto queue = answers.find(req.path);
                if (queue != answers.end() && !queue->second.empty()) {
                    answer = queue->second.front();
                    if (queue->second.size() > 1) queue->second.erase(queue->second.begin());
                }
            }
            if (delay_ms) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
            res.status = answer.status;
            res.set_content(answer.body, answer.type);
            --in_flight;
        });
        server.start();
    }
    // Answers in turn; the last one stays.
    void answer(const std::string& path, std::vector<Answer> in_turn) {
        std::lock_guard guard(lock);
        answers[path] = std::move(in_turn);
    }
    void answer(const std::string& path, std::string body) {
        answer(path, {{200, std::move(body)}});
    }
    int count(const std::string& path) {
        std::lock_guard guard(lock);
        return hits[path];
    }
    std::string base() const { return server.base(); }

    FakeServer server;
    std::mutex lock;
    std::map<std::string, std::vector<Answer>> answers;
    std::map<std::string, int> hits;
    std::vector<httplib::Headers> headers;
    std::atomic<int> delay_ms{0};
    std::atomic<int> in_flight{0};
    std::atomic<int> max_in_flight{0};
};

// An MDBList export of count titles "tt<first>" … in order.
inline std::string mdblist_export(int first, int count) {
    Json list = Json::array();
    for (int i = first; i < first + count; ++i)
        list.push_back(Json{{"imdb_id", fmt::format("tt{:07}", i)},
                            {"title", "Title " + std::to_string(i)},
                            {"mediatype", "movie"},
                            {"release_year", 2000}});
    return list.dump();
}

class CollectionsRig {
  public:
    CollectionsRig() {
        tmdb.use_in_environment();
        keep_web_local(UpdateFeed::closed, {{"TRAKT", trakt.base()},
                                            {"MDBLIST_SITE", mdblist.base()},
                                            {"TMDB", tmdb.api()},
                                            {"TMDB_SITE", tmdb.base()},
                                            {"ARTWORK", "http://127.0.0.1:9"}});
        prefs_ = store::load_prefs(dir / "prefs.json");
        records_ = store::open(dir / "records.json");
        auto table = std::make_shared<dispatch::CommandTable>();
        profiles::register_commands(*table, {*records_, *prefs_});
        collections::register_commands(*table, services());
        table_ = table;
    }
    collections::Services services() {
        return {*records_, *prefs_, http::build_client(), manifests_, tmdb_caches, caches};
    }
    Outcome call(const std::string& name, Json args = Json::object()) {
        dispatch::Request req{++id_, name, std::move(args), "default"};
        return async::block_on(dispatch::dispatch(table_, std::move(req)));
    }
    std::string text(const std::string& name, Json args = Json::object()) {
        auto r = call(name, std::move(args));
        return r ? r->dump() : "error: " + r.error();
    }
    void set_tmdb_key() { store::put(*records_, "settings/tmdbKey", Json("k")); }
    store::RecordStore& records() { return *records_; }
    store::PrefsStore& prefs() { return *prefs_; }
    // Imports a pasted document; its pack id.
    Json import_text(const Json& doc) {
        return call("collections.import", {{"input", doc.dump()}}).value();
    }

    ScratchDir dir;
    FakeTmdb tmdb;
    FakeLists trakt;
    FakeLists mdblist;
    tmdb::Caches tmdb_caches;
    collections::Caches caches;

  private:
    std::shared_ptr<store::PrefsStore> prefs_;
    std::shared_ptr<store::RecordStore> records_;
    addons::ManifestCache manifests_;
    std::shared_ptr<const dispatch::CommandTable> table_;
    std::int64_t id_ = 0;
};

} // namespace vt::test
