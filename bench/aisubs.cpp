// "aisubs.transcribe" through the exports against its floor. A six-second chunk of espeak-ng
// speech (16 kHz mono, 192 KB) is handed to the core 200 times, one call at a time, each time as
// a fresh file in the private run-time folder (written before the clock starts); the Gemini fake
// answers at once. Per call: vt_call → the reply reaching the posting function. The floor: the
// body the core sent, taken from the fake's log, POSTed 200 times by a bare libcurl loop (one
// handle, kept alive) to the same fake, each POST right after one call of ours. Targets:
// median ≤ 1.5× and p95 ≤ 2× the floor's.
#include "http/endpoints.h"
#include "remotes/log.h"
#include "runtime/json.h"
#include "support/fake_gemini.h"
#include "support/scratch.h"
#include "tree_path.h"
#include "web_local.h"

#include <curl/curl.h>
#include <vantrel_core_loader.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

constexpr int kCalls = 200;
constexpr int kWarmUp = 10;
constexpr const char* kKey = "bench-gemini-key";

// The poster hands each reply to the waiting caller; the caller sleeps on the condition, as the
// floor's thread sleeps in curl, instead of spinning against the core's threads.
std::mutex lock;
std::condition_variable arrived;
std::string reply_text; // the last reply, guarded by lock
long replied = -1;      // its id, guarded by lock

bool poster(std::int64_t, const vt_message* message) {
    if (std::strncmp(message->text, R"({"t":"r")", 8) != 0) return true; // state events
    const long id = std::strtol(message->text + std::strlen(R"({"t":"r","id":)"), nullptr, 10);
    {
        std::lock_guard guard(lock);
        reply_text = message->text;
        replied = id;
    }
    arrived.notify_one();
    return true;
}

std::string call(decltype(&vt_call) vt, long id, const char* name, const std::string& args) {
    vt(id, name, args.c_str());
    std::unique_lock guard(lock);
    arrived.wait(guard, [id] { return replied == id; });
    return reply_text;
}

// Six seconds of speech as the live player cuts them.
std::string speech_chunk(const vt::test::ScratchDir& dir) {
    const auto spoken = dir / "spoken.wav";
    const auto chunk = dir / "chunk.wav";
    if (vt::test::run_program(
            {"espeak-ng", "-w", spoken.string(), "Good evening. Here is the news at six."},
            vt::test::Output::quiet) != 0 ||
        vt::test::run_program({"sox", spoken.string(), "-r", "16000", "-c", "1", "-b", "16", "-e",
                               "signed-integer", chunk.string(), "pad", "0", "6", "trim", "0", "6"},
                              vt::test::Output::quiet) != 0)
        return {};
    return vt::test::slurp(chunk);
}

double micros(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::micro>(b - a).count();
}

struct Figures {
    double median, p95;
};

Figures figures(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 95 / 100)]};
}

std::size_t discard(char*, std::size_t size, std::size_t n, void*) {
    return size * n;
}

// The floor: the same POST by bare libcurl; false when an answer is not 200.
bool post_floor(CURL* easy, const std::string& url, curl_slist* headers, const std::string& body,
                std::vector<double>* times) {
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
    const auto begin = Clock::now();
    const CURLcode code = curl_easy_perform(easy);
    const auto end = Clock::now();
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (times) times->push_back(micros(begin, end));
    return code == CURLE_OK && status == 200;
}

} // namespace

int main() {
    vt::test::ScratchDir dir;
    const std::string chunk = speech_chunk(dir);
    if (chunk.empty()) {
        std::fprintf(stderr, "aisubs: espeak-ng and sox make the chunk\n");
        return 1;
    }
    vt::test::FakeGemini gemini;
    gemini.accept(kKey);
    gemini.use_in_environment();
    vt::bench::keep_endpoints_local();

    auto core = vt::core_loader::load(vt::test::tree_path(VT_STAGE_DIR) + "/libvantrel_core.so");
    if (!core.missing.empty()) {
        std::fprintf(stderr, "aisubs: %s\n", core.missing.c_str());
        return 1;
    }
    core.register_poster(&poster);
    core.init(1, (dir / "data").c_str(), (dir / "cache").c_str(), "bench");
    long id = 0;
    const auto set = call(core.call, ++id, "aisubs.setKey", vt::Json{{"key", kKey}}.dump());
    if (set.find(R"("ok":true)") == std::string::npos) {
        std::fprintf(stderr, "aisubs: aisubs.setKey: %s\n", set.c_str());
        return 1;
    }

    const fs::path path = *vt::remotes::private_runtime_folder() /
                          ("bench-aisubs-" + std::to_string(::getpid()) + ".wav");
    const std::string args =
        vt::Json{{"path", path.string()}, {"context", {"Earlier line one.", "Earlier line two."}}}
            .dump();
    // One call of ours, waited for: its time, or a negative number when it failed.
    const auto ours_once = [&] {
        vt::test::spit(path, chunk);
        gemini.clear_log();
        const auto begin = Clock::now();
        const std::string text = call(core.call, ++id, "aisubs.transcribe", args);
        const double took = micros(begin, Clock::now());
        if (text.find(R"("v":{"lines":[{"text":"Hello there")") == std::string::npos ||
            fs::exists(path)) {
            std::fprintf(stderr, "aisubs: a call answered %s\n", text.c_str());
            return -1.0;
        }
        return took;
    };
    for (int i = 0; i < kWarmUp; ++i)
        if (ours_once() < 0) return 1;
    const auto seen = gemini.seen();
    if (seen.size() != 1 || !seen[0].problem.empty() || seen[0].audio != chunk) {
        std::fprintf(stderr, "aisubs: the fake didn't get the chunk whole\n");
        return 1;
    }
    const std::string body = seen[0].body;

    CURL* easy = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    headers = curl_slist_append(headers, (std::string("x-goog-api-key: ") + kKey).c_str());
    headers = curl_slist_append(headers, "Expect:");
    const std::string url = vt::endpoints::address(vt::endpoints::Service::Gemini) +
                            "/v1beta/models/gemini-3.5-flash-lite:generateContent";
    for (int i = 0; i < kWarmUp; ++i)
        if (!post_floor(easy, url, headers, body, nullptr)) return 1;
    // The two roads take turns, so that both meet the same load of a shared machine.
    std::vector<double> ours, floor;
    for (int i = 0; i < kCalls; ++i) {
        const double took = ours_once();
        if (took < 0) return 1;
        ours.push_back(took);
        gemini.clear_log();
        if (!post_floor(easy, url, headers, body, &floor)) {
            std::fprintf(stderr, "aisubs: the floor's POST failed\n");
            return 1;
        }
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);

    const Figures o = figures(ours), f = figures(floor);
    std::printf("%d calls, chunk %zu bytes, body %zu bytes\n", kCalls, chunk.size(), body.size());
    std::printf("transcribe  median %8.1f us  p95 %8.1f us\n", o.median, o.p95);
    std::printf("floor       median %8.1f us  p95 %8.1f us\n", f.median, f.p95);
    std::printf("ratio       median %.2f (target 1.5)  p95 %.2f (target 2)\n", o.median / f.median,
                o.p95 / f.p95);
    std::fflush(stdout);
    _exit(0); // the core's threads run to the process's end
}
