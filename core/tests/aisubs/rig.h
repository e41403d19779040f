// The AI-subtitles rows over a real "prefs.json" in a scratch folder, with the Gemini fake in
// the environment, and the chunks a test hands them: files in the private run-time folder, as
// the live player leaves them there.
#pragma once

#include "aisubs/commands.h"
#include "dispatch/command_table.h"
#include "http/endpoints.h"
#include "remotes/log.h"
#include "store/prefs_store.h"
#include "support/fake_gemini.h"
#include "support/scratch.h"
#include "support/table_caller.h"

#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace vt::test {

// Six seconds of espeak-ng speech, 16 kHz mono signed 16-bit through sox: its WAV bytes, made
// once a process ("" when a tool is missing).
inline const std::string& speech_chunk() {
    static const std::string bytes = [] {
        ScratchDir dir;
        const auto spoken = dir / "spoken.wav";
        const auto chunk = dir / "chunk.wav";
        if (run_program({"espeak-ng", "-s", "160", "-w", spoken.string(),
                         "Good evening. Here is the news at six."},
                        Output::quiet) != 0 ||
            run_program({"sox", spoken.string(), "-r", "16000", "-c", "1", "-b", "16", "-e",
                         "signed-integer", chunk.string(), "pad", "0", "6", "trim", "0", "6"},
                        Output::quiet) != 0)
            return std::string();
        return slurp(chunk);
    }();
    return bytes;
}

class AiSubsRig : public TableCaller {
  public:
    explicit AiSubsRig(async::Duration answer_limit = std::chrono::seconds(15)) {
        // Nothing but the fake is reachable.
        for (const auto& entry : endpoints::table())
            ::setenv(("VANTREL_ENDPOINT_" + std::string(entry.name)).c_str(), "http://127.0.0.1:1",
                     1);
        gemini.use_in_environment();
        prefs_ = store::load_prefs(dir / "prefs.json");
        auto table = std::make_shared<dispatch::CommandTable>();
        aisubs::register_commands(
            *table, {prefs_, http::build_client(), [this] { return language; }, answer_limit});
        table_ = table;
    }
    ~AiSubsRig() {
        for (const auto& path : chunks_) {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    }

    std::string text(const std::string& name, Json args = Json::object()) {
        auto r = call(name, std::move(args));
        return r ? json::dump(*r) : "error: " + r.error();
    }
    // "aisubs.transcribe" of path with the context.
    std::string transcribe(const fs::path& path, Json context = Json::array()) {
        return text("aisubs.transcribe", {{"path", path.string()}, {"context", context}});
    }

    // A key the fake accepts, stored as "aisubs.setKey" stores it.
    void store_key(const std::string& key) {
        gemini.accept(key);
        store::update_prefs(*prefs_, [&key](store::PrefsData& d) { d.gemini_key = key; });
    }
    // "gemini_key" as a fresh load of "prefs.json" finds it.
    std::optional<std::string> key_on_disk() const {
        return store::load_prefs(dir / "prefs.json")->data.gemini_key;
    }

    // A chunk file with these bytes in the private run-time folder, named for this test.
    fs::path chunk(const std::string& bytes) {
        static std::atomic<int> n{0};
        const auto folder = remotes::private_runtime_folder();
        if (!folder) return {};
        const auto path = *folder / ("aisubs-test-" + std::to_string(::getpid()) + "-" +
                                     std::to_string(++n) + ".wav");
        spit(path, bytes);
        chunks_.push_back(path);
        return path;
    }

    store::PrefsStore& prefs() { return *prefs_; }

    FakeGemini gemini;
    ScratchDir dir;
    Json language = "eng"; // what the player setting "subtitleLanguage" holds

  private:
    std::shared_ptr<store::PrefsStore> prefs_;
    std::vector<fs::path> chunks_;
};

} // namespace vt::test
