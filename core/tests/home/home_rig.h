// The home area on scratch stores with its "home" events captured, a local add-on's catalogues
// and the waits on the events the rebuilds post.
#pragma once

#include "addons/installed.h"
#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "home/commands.h"
#include "profiles/current.h"
#include "store/prefs_store.h"
#include "store/record_store.h"
#include "support/capture.h"
#include "support/eventually.h"
#include "support/fake_web.h"
#include "support/scratch.h"
#include "support/table_caller.h"

#include <httplib.h>

#include <fmt/format.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vt::home {

using namespace std::chrono_literals;
using test::Capture;

using test::Capture;

// {"id","name","catalogs"}: a manifest as the installed entry stores it.
inline Json manifest(const std::string& id, Json catalogs) {
    return {{"id", id},           {"name", "Pack " + id},
            {"version", "1.0.0"}, {"resources", {"catalog"}},
            {"types", {"movie"}}, {"catalogs", std::move(catalogs)}};
}

// Every "home" value posted since message `from`.
inline std::vector<Json> home_events(std::size_t from) {
    std::vector<Json> out;
    auto texts = Capture::instance().texts();
    for (std::size_t i = from; i < texts.size(); ++i) {
        Json message = Json::parse(texts[i]);
        if (message["t"] == "e" && message["n"] == "home") out.push_back(message["v"]);
    }
    return out;
}

inline bool all_filled(const Json& rows) {
    for (const auto& row : rows)
        if (row["loading"] == true) return false;
    return true;
}

// Waits up to 10 s for a "home" value since `from` that satisfies wanted.
inline std::optional<Json> wait_home(std::size_t from,
                                     const std::function<bool(const Json&)>& wanted) {
    std::optional<Json> found;
    test::eventually([&] {
        for (const auto& v : home_events(from))
            if (wanted(v)) {
                found = v;
                return true;
            }
        return false;
    });
    return found;
}

// Whether the newest rebuild has ended: every row it fetched is filled and posted.
inline bool rebuild_ended(Rows& rows) {
    return test::eventually([&] {
        std::lock_guard lock(rows.slot_lock);
        return rows.running && rows.running->done();
    });
}

inline std::vector<std::string> row_keys(const Json& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows)
        out.push_back(row["key"]);
    return out;
}

// The home area on stores of its own, its "home" events captured.
class HomeRig : public test::TableCaller {
  public:
    // last_home: where the rebuilds keep the last home shown, none when empty.
    explicit HomeRig(std::filesystem::path last_home = {}) {
        bridge::set_poster(&Capture::post);
        bridge::set_port(7);
        bridge::clear_last_events();
        services_ = {records_,
                     prefs_,
                     std::make_shared<addons::ManifestCache>(),
                     std::make_shared<Rows>(),
                     http::build_client(),
                     std::move(last_home)};
        auto table = std::make_shared<dispatch::CommandTable>();
        register_commands(*table, services_);
        profiles::register_commands(*table, {*records_, *prefs_});
        table_ = table;
    }
    // The add-ons of the default profile, manifests stored with them.
    void install(const std::string& base, const std::vector<Json>& manifests) {
        std::vector<Json> list;
        for (std::size_t i = 0; i < manifests.size(); ++i)
            list.push_back({{"url", base + "/" + std::to_string(i) + "/manifest.json"},
                            {"manifest", manifests[i]}});
        addons::save_list(*records_, "default", list);
    }
    Rows& rows() { return *services_.rows; }
    store::RecordStore& records() { return *records_; }

  private:
    test::ScratchDir dir_;
    std::shared_ptr<store::PrefsStore> prefs_ = store::load_prefs(dir_ / "prefs.json");
    std::shared_ptr<store::RecordStore> records_ = store::open(dir_ / "records.json");
    Services services_;
};

// A catalog answer of n titles named after the catalogue, genres as given.
inline std::string metas(const std::string& catalog, int n, const char* genre = "Drama") {
    Json list = Json::array();
    for (int i = 0; i < n; ++i)
        list.push_back({{"id", fmt::format("tt{}{:03}", catalog.size(), i)},
                        {"type", "movie"},
                        {"name", catalog + " " + std::to_string(i)},
                        {"genres", {genre}}});
    return Json{{"metas", list}}.dump();
}

// Answers /<n>/catalog/<type>/<id>.json with three titles; "broken" fails. Each answer waits
// for before() first, when given.
inline void serve_catalogs(test::FakeServer& addon, std::function<void()> before = {}) {
    addon.routes().Get(R"(/\d+/catalog/([^/]+)/([^/]+)\.json)",
                       [before](const httplib::Request& req, httplib::Response& res) {
                           if (before) before();
                           const std::string id = req.matches[2];
                           if (id == "broken") {
                               res.status = 500;
                               return;
                           }
                           res.set_content(metas(id, 3), "application/json");
                       });
}

} // namespace vt::home
