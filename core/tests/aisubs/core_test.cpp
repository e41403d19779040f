// The AI-subtitles rows in a started core, reached as the interface reaches them: after ten
// calls the key is in "prefs.json" (0600) and in the key header of the requests, and nowhere
// else: not in replies or events, the diagnostic log, standard error, the cache or the crash
// folder, nor in any request's address or body.
#include "dispatch/bridge.h"
#include "platform/crash.h"
#include "remotes/log.h"
#include "support/capture.h"
#include "support/core_rig.h"
#include "support/fake_gemini.h"
#include "support/reply.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

using test::Capture;
using test::reply;
namespace fs = std::filesystem;

const std::string kKey = "AIzaSy-couch-0123456789-secret";

// The files below folder (none when it is missing) that hold text.
std::vector<fs::path> files_holding(const fs::path& folder, const std::string& text) {
    std::vector<fs::path> found;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return found;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->file_size(ec) > (64u << 20)) continue;
        if (test::slurp(it->path()).find(text) != std::string::npos) found.push_back(it->path());
    }
    return found;
}

// Chunks in the private run-time folder, where the live player leaves them.
std::vector<fs::path> chunks;
std::string chunk() {
    const auto path =
        *remotes::private_runtime_folder() / ("aisubs-core-" + std::to_string(::getpid()) + "-" +
                                              std::to_string(chunks.size()) + ".wav");
    // A stand-in head, as long as a WAV header, then a few samples' bytes.
    std::string bytes = "RIFF....WAVEfmt chunk " + std::to_string(chunks.size());
    bytes.resize(44, '.');
    test::spit(path, bytes + "\x01\x02\x03\x04");
    chunks.push_back(path);
    return path.string();
}

TEST(AiSubsInCore, AfterTenCallsTheKeyIsOnlyInPrefsAndItsHeader) {
    test::ScratchDir dir;
    test::FakeGemini gemini;
    gemini.accept(kKey);
    bridge::set_poster(&Capture::post);
    bridge::set_port(5);
    test::start_core(dir / "data", dir / "cache", "0.3.12", gemini.endpoints());
    gemini.use_in_environment(); // AI Studio is a site the core names, outside the table
    ASSERT_TRUE(test::first_update_check_ended());
    testing::internal::CaptureStderr();

    const auto value = [](const Json& message) { return json::dump(message.value("v", Json())); };
    EXPECT_EQ(value(reply("aisubs.setKey", {{"key", "  " + kKey + "  "}})), "null");
    EXPECT_EQ(value(reply("aisubs.status", Json::object())), R"({"hasKey":true,"ending":"cret"})");
    EXPECT_EQ(reply("aisubs.setKey", {{"key", kKey + "-wrong"}})["e"],
              "Google didn't accept that key. Make one at " + endpoints::host_of(gemini.base()) +
                  " \u203A Get API key.");
    const std::string hello = R"({"lines":[{"text":"Hello there","offsetMs":0}]})";
    EXPECT_EQ(value(reply("aisubs.transcribe", {{"path", chunk()}})), hello);
    EXPECT_EQ(value(reply("aisubs.transcribe", {{"path", chunk()}, {"context", {"Hello there"}}})),
              hello);
    const std::pair<int, std::string> failures[] = {
        {401, "key"}, {429, "quota"}, {500, "Gemini answered 500"}};
    for (const auto& [status, word] : failures) {
        gemini.force_status(status);
        EXPECT_EQ(value(reply("aisubs.transcribe", {{"path", chunk()}})),
                  R"({"lines":[],"error":")" + word + "\"}");
    }
    gemini.force_status(std::nullopt);
    EXPECT_EQ(value(reply("aisubs.transcribe", {{"path", (dir / "elsewhere.wav").string()}})),
              R"({"lines":[],"error":"no audio"})");
    EXPECT_EQ(value(reply("aisubs.status", Json::object())), R"({"hasKey":true,"ending":"cret"})");
    store::flush_all();
    const std::string err = testing::internal::GetCapturedStderr();

    // Where it belongs.
    const auto prefs = dir / "data" / "prefs.json";
    EXPECT_EQ(Json::parse(test::slurp(prefs))["gemini_key"], kKey);
    EXPECT_EQ(test::mode_of(prefs), 0600u);
    ASSERT_EQ(chunks.size(), 5u);
    for (const auto& taken : chunks)
        EXPECT_FALSE(fs::exists(taken)) << taken;
    const auto seen = gemini.seen();
    ASSERT_EQ(seen.size(), 7u); // two checks, five chunks
    for (const auto& request : seen) {
        EXPECT_TRUE(request.header("x-goog-api-key").starts_with(kKey)) << request.path;
        EXPECT_EQ((request.path + request.query + request.body).find(kKey), std::string::npos)
            << request.path;
    }

    // And nowhere else.
    EXPECT_EQ(err.find(kKey), std::string::npos) << err;
    for (const auto& text : Capture::instance().texts())
        EXPECT_EQ(text.find(kKey), std::string::npos) << text;
    std::vector<fs::path> leaks = files_holding(dir / "data", kKey);
    std::erase(leaks, prefs);
    for (const fs::path& folder : {dir / "cache", *remotes::private_runtime_folder(),
                                   fs::path(platform::crash::default_folder())})
        for (auto& file : files_holding(folder, kKey))
            leaks.push_back(file);
    for (const auto& leak : leaks)
        ADD_FAILURE() << "the key is in " << leak;
}

} // namespace
} // namespace vt
