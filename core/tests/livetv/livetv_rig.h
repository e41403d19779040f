// A live TV state of its own for a test: prefs.json and the live TV folder in a scratch folder,
// passwords sealed under a scratch key, the events captured, a fake provider, and prefs.json
// read back by python's json.
#pragma once

#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "livetv/commands.h"
#include "livetv/state.h"
#include "store/prefs_store.h"
#include "store/save.h"
#include "support/capture.h"
#include "support/fake_iptv.h"
#include "support/posted_events.h"
#include "support/scratch.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace vt::livetv::test {

using namespace vt::test;
using namespace std::chrono_literals;

// No guide: the guide tests serve their own.
inline const std::string kPlaylist =
    "#EXTM3U\r\n"
    "#EXTINF:-1 tvg-id=\"one.uk\" tvg-name=\"One\" tvg-logo=\"http://l/1.png\" tvg-chno=\"1\" "
    "group-title=\"UK | News\" catchup=\"default\" catchup-days=\"3\",One\r\n"
    "http://127.0.0.1:1/live/1.ts\r\n"
    "#EXTINF:-1 tvg-id=\"two.de\",Two\r\n#EXTGRP:Sport\r\n"
    "#EXTVLCOPT:http-user-agent=Box\r\nhttp://127.0.0.1:1/live/2.ts|Referer=r\r\n"
    "#EXTINF:-1,Three\r\nhttp://127.0.0.1:1/live/3.ts\r\n";

struct Rig {
    ScratchDir dir;
    std::shared_ptr<store::PrefsStore> prefs;
    std::shared_ptr<LiveTvState> state;
    FakeIptv iptv;

    explicit Rig(Seams seams = {}) {
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        save::make_private_dir(dir / "livetv");
        prefs = store::load_prefs(dir / "prefs.json");
        state = std::make_shared<LiveTvState>(dir / "livetv", prefs, std::move(seams));
        Capture::instance().clear();
        bridge::set_poster(&Capture::post);
        bridge::set_port(7);
        bridge::clear_last_events();
    }
    // A pass still running (one a command started) ends before the folder and the fake go.
    ~Rig() {
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < end) {
            {
                std::lock_guard lock(state->status_lock);
                if (!state->status.loading) break;
            }
            std::this_thread::sleep_for(5ms);
        }
    }
    fs::path file(const std::string& name) const { return dir.path() / "livetv" / name; }

    // prefs.json's "iptv" as read back from the file, or null.
    Json stored_iptv() const {
        if (!fs::exists(dir / "prefs.json")) return Json();
        const Json prefs = Json::parse(slurp(dir / "prefs.json"));
        return prefs.contains("iptv") ? prefs["iptv"] : Json();
    }
    void store_sources(Json sources) {
        store::update_prefs(*prefs, [&](store::PrefsData& d) {
            d.iptv = Json::object();
            d.iptv["sources"] = std::move(sources);
        });
    }
};

// The rig with the "livetv." rows over its state (or over none: not ready).
struct Rows : Rig {
    std::shared_ptr<dispatch::CommandTable> table = std::make_shared<dispatch::CommandTable>();
    explicit Rows(Seams seams = {}, bool ready = true) : Rig(std::move(seams)) {
        table->add_readiness("livetv.", "Live TV isn't ready");
        register_commands(*table, {[s = ready ? state : nullptr] { return s; }});
    }
    // "ok: " and the reply's text, or the failure.
    std::string call(const std::string& name, Json args = Json::object()) {
        auto out = async::block_on(dispatch::dispatch(table, {1, name, std::move(args), "p"}));
        return out ? "ok: " + json::dump(*out) : out.error();
    }
    Json reply(const std::string& name, Json args = Json::object()) {
        const auto text = call(name, std::move(args));
        return text.starts_with("ok: ") ? Json::parse(text.substr(4)) : Json(text);
    }
    Json state_object() { return reply("livetv.state"); }
    std::string add(const std::string& path, Json extra = Json::object()) {
        extra["url"] = iptv.url(path);
        return call("livetv.addSource", extra);
    }
    std::string first_id() { return state_object()["sources"][0]["id"]; }
};

// The values of the events named `name` posted so far.
inline std::vector<Json> events(std::string_view name) {
    return events_named(name);
}

// Waits until n "livetvChannels" events came: n passes ended.
inline bool passes_ended(std::size_t n, std::chrono::seconds limit = 30s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (events("livetvChannels").size() < n) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Sets a file's modification time to ago before now.
inline void age(const fs::path& path, std::chrono::milliseconds ago) {
    using namespace std::chrono;
    const auto at = system_clock::now() - ago;
    const auto ns = duration_cast<nanoseconds>(at.time_since_epoch()).count();
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(ns % 1'000'000'000);
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

inline Json m3u_source(const std::string& id, const std::string& name, const std::string& url) {
    return Json{{"id", id},       {"kind", "m3u"},  {"name", name},
                {"url", url},     {"epgUrl", ""},   {"server", ""},
                {"username", ""}, {"password", ""}, {"serverOffsetMs", 0}};
}

} // namespace vt::livetv::test
