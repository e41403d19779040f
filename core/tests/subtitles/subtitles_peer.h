// Our subtitles add-on built with the add-on SDK (peers/subtitles_addon.js) under node, and a
// fake of the OpenSubtitles v3 add-on on cpp-httplib answering its documented
// "/subtitles/<type>/<id>.json".
#pragma once

#include "runtime/json.h"
#include "support/fake_web.h"
#include "support/node_peer.h"
#include "tree_path.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace vt::test {

// Gives the tests two sources of subtitles: a node process set up through environment variables,
// and an HTTP fake living in the test process. Both log the paths they are asked, but the peer's
// log is fetched over HTTP while the fake's is a vector shared with its handler under lock_. The
// fake's mode can be switched between requests. The variables belong to the whole process, so
// peers must be built one after another, not from several threads.
class SubtitlesPeer : public NodePeer {
  public:
    SubtitlesPeer(const std::string& id, const std::string& name, const Json& subtitles,
                  const std::string& types = "movie,series", const std::string& prefixes = "tt")
        : NodePeer(configured(id, name, subtitles, types, prefixes)) {}
    std::string manifest() const { return base() + "/manifest.json"; }
    // The paths it was asked, in order, without the manifest's.
    std::vector<std::string> asked() const {
        httplib::Client client("127.0.0.1", port());
        auto log = client.Get("/__requests");
        std::vector<std::string> out;
        // If the log can't be fetched the result is empty, the same as when nothing was asked;
        // tests check port() first.
        if (log)
            for (const auto& p : Json::parse(log->body))
                if (p != "/manifest.json") out.push_back(p.get<std::string>());
        return out;
    }

  private:
    // Static because it runs while the base's argument is worked out, before any object exists.
    // That also sets the variables before NodePeer's constructor runs. The final 1 in each setenv
    // overwrites what an earlier peer left.
    static std::string configured(const std::string& id, const std::string& name,
                                  const Json& subtitles, const std::string& types,
                                  const std::string& prefixes) {
        ::setenv("VT_PEER_ID", id.c_str(), 1);
        ::setenv("VT_PEER_NAME", name.c_str(), 1);
        ::setenv("VT_PEER_SUBTITLES", subtitles.dump().c_str(), 1);
        ::setenv("VT_PEER_TYPES", types.c_str(), 1);
        ::setenv("VT_PEER_PREFIXES", prefixes.c_str(), 1);
        return vt::test::tree_path(VT_SUBTITLES_PEER);
    }
};

// {"subtitles":[{"id","url","lang"}]} for any video, or one of the failing answers; a slow
// answer comes after 13 s unless the fake is stopped first.
class FakeOpenSubtitles {
  public:
    enum class Mode { answer, not_found, not_json, slow };
    explicit FakeOpenSubtitles(Json subtitles = Json::array()) : subtitles_(std::move(subtitles)) {
        server_.on_get(
            R"(/subtitles/([^/]+)/([^/]+)\.json)", [this](const WebRequest& req, WebAnswer& res) {
                {
                    // The lock ends with this block because the slow case takes the same mutex
                    // again; still holding it there would deadlock.
                    std::lock_guard lock(lock_);
                    asked_.push_back(req.path);
                }
                switch (mode_.load()) {
                case Mode::not_found:
                    res.status = 404;
                    return;
                case Mode::not_json:
                    res.set("<html>busy</html>", "text/html");
                    return;
                case Mode::slow: {
                    std::unique_lock lock(lock_);
                    // Waiting releases the lock, so asked() and the destructor can take it
                    // meanwhile. Afterwards the normal answer is sent.
                    woken_.wait_for(lock, std::chrono::seconds(13), [this] { return stopping_; });
                    break;
                }
                case Mode::answer:
                    break;
                }
                res.set(Json{{"subtitles", subtitles_}}.dump(), "application/json");
            });
        // Started only once the route is in place.
        server_.start();
    }
    ~FakeOpenSubtitles() {
        {
            // Set under the lock so a handler about to wait can't miss the wake-up. Waking comes
            // before stop, which lets a slow answer go early.
            std::lock_guard lock(lock_);
            stopping_ = true;
        }
        woken_.notify_all();
        server_.stop();
    }
    void mode(Mode m) { mode_ = m; }
    std::string base() const { return server_.base(); }
    std::vector<std::string> asked() const {
        std::lock_guard lock(lock_);
        return asked_;
    }

  private:
    FakeServer server_;
    Json subtitles_;
    // Atomic because the test sets it while the handler may be reading it.
    std::atomic<Mode> mode_{Mode::answer};
    mutable std::mutex lock_;
    std::condition_variable woken_;
    bool stopping_ = false;          // under lock_
    std::vector<std::string> asked_; // under lock_
};

} // namespace vt::test
