// The fake store tools of the PC-games tests (fake_store_tool.py beside this header): their
// executables, a release host that serves them with their real SHA-256, and the call log.
#pragma once

#include "pcgames/stores.h"
#include "runtime/digest.h"
#include "runtime/json.h"
#include "support/fake_web.h"
#include "support/scratch.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vt::test {

namespace fs = std::filesystem;

// The executable text of one fake tool: this folder on Python's path, then its main.
inline std::string fake_tool_text(std::string_view tool) {
    const auto folder = source_tree() / "core/tests/support/pcgames";
    return "#!/usr/bin/python3\nimport sys\nsys.path.insert(0, " + Json(folder.string()).dump() +
           ")\nimport fake_store_tool\nfake_store_tool.main(" + Json(std::string(tool)).dump() +
           ")\n";
}

// Every fake tool in the tools folder under its release name, ready to run.
inline void install_fake_tools(const fs::path& bin) {
    fs::create_directories(bin);
    for (const auto& release : pcgames::TOOL_RELEASES) {
        const auto path = *pcgames::tool_path(bin, release.tool);
        spit(path, fake_tool_text(release.tool));
        fs::permissions(path, fs::perms::owner_all);
    }
}

// The lines of the call log, each {"tool", "argv", "cwd", "env"}.
inline std::vector<Json> fake_calls(const fs::path& log) {
    std::vector<Json> calls;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) calls.push_back(Json::parse(line));
    return calls;
}

// Ends the fake Steam daemon that a test's runs started in the PC-games folder, if any.
inline void end_fake_steam_daemon(const fs::path& pcgames) {
    std::ifstream in(pcgames / "aurelia" / "daemon.info");
    const auto info = Json::parse(in, nullptr, false);
    if (info.is_object() && info.contains("pid") && info["pid"].is_number_unsigned())
        ::kill(info["pid"].get<pid_t>(), SIGKILL);
}

// Points the fakes at a call log and a scenario file in dir.
inline void use_fake_files(const fs::path& dir, const Json& scenario = Json::object()) {
    ::setenv("FAKE_CALL_LOG", (dir / "calls.jsonl").c_str(), 1);
    ::setenv("FAKE_SCENARIO", (dir / "scenario.json").c_str(), 1);
    spit(dir / "scenario.json", scenario.dump());
}

// Serves each fake tool at "/<tool>", the same behind a redirect at "/moved/<tool>", other bytes
// at "/wrong/<tool>" and a 404 at "/missing/<tool>"; the release table it writes (and names in
// VANTREL_PCGAMES_TOOLS) says which of these each tool's address is.
class FakeReleaseHost {
  public:
    FakeReleaseHost() {
        server_.on_get("/([a-z]+)", [this](const WebRequest& req, WebAnswer& res) {
            count(req.path);
            res.set(fake_tool_text(req.path.substr(1)), "application/octet-stream");
        });
        server_.on_get("/moved/([a-z]+)", [this](const WebRequest& req, WebAnswer& res) {
            count(req.path);
            res.status = 302;
            res.headers.emplace("Location", req.path.substr(6));
        });
        server_.on_get("/wrong/([a-z]+)", [this](const WebRequest& req, WebAnswer& res) {
            count(req.path);
            res.set("#!/bin/sh\nexit 0\n", "application/octet-stream");
        });
        server_.on_get("/missing/([a-z]+)", [this](const WebRequest& req, WebAnswer& res) {
            count(req.path);
            res.status = 404;
            res.set("no such release", "text/plain");
        });
        server_.start();
    }

    // Writes the table (each tool at "/<route><tool>", route "" by default) into file and names
    // it in VANTREL_PCGAMES_TOOLS.
    void publish(const fs::path& file, const std::map<std::string, std::string>& routes = {}) {
        Json table = Json::object();
        for (const auto& release : pcgames::TOOL_RELEASES) {
            const std::string tool(release.tool);
            const auto route = routes.contains(tool) ? routes.at(tool) : std::string();
            table[tool] = {{"url", server_.base() + "/" + route + tool},
                           {"sha256", digest::sha256_hex(fake_tool_text(tool))}};
        }
        spit(file, table.dump());
        ::setenv("VANTREL_PCGAMES_TOOLS", file.c_str(), 1);
    }

    int requests(const std::string& path) {
        std::lock_guard guard(lock_);
        return counts_[path];
    }

  private:
    void count(const std::string& path) {
        std::lock_guard guard(lock_);
        ++counts_[path];
    }

    FakeServer server_;
    std::mutex lock_;
    std::map<std::string, int> counts_;
};

} // namespace vt::test
