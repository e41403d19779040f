/*
 * Serves GET requests from answers registered by path, with one handler for all paths. Under lock_
 * the handler logs the request, waits while answers are held, and copies out what is registered;
 * it builds the answer after letting the lock go. A matching folder wins over a responder, a
 * responder over a fixed answer, and a path with none of them gets 404. Since the lookup happens
 * per request, a test can register or replace answers while the server runs. python_gzip stands
 * apart and makes compressed bodies for tests to serve.
 */
#include "support/fake_iptv.h"

#include "support/scratch.h"

#include <httplib.h>

#include <thread>

namespace vt::test {

FakeIptv::FakeIptv() {
    // httplib takes ownership of the pool. A held, stalled or endless answer occupies a worker for
    // its whole length, so the 16 threads leave room for other requests beside it.
    server_.routes().new_task_queue = [] { return new httplib::ThreadPool(16); };
    server_.routes().Get(R"((/.*))", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string path = req.matches[1];
        std::string query;
        if (auto at = req.target.find('?'); at != std::string::npos)
            query = req.target.substr(at + 1);
        Answer answer{Answer::Kind::status, 404, "", "", 0, {}};
        std::pair<Responder, std::string> responder;
        std::filesystem::path file;
        {
            std::unique_lock guard(lock_);
            seen_.push_back({path, query, std::chrono::steady_clock::now(),
                             req.get_header_value("Referer"), req.get_header_value("User-Agent")});
            if (held_) {
                // The wait gives up lock_, so release() and the setters can run. After 30 s the
                // request goes on although held_ is still true. Answers are looked up after the
                // wait, so one set while the request was held is used.
                ++waiting_;
                released_.wait_for(guard, std::chrono::seconds(30), [&] { return !held_; });
                --waiting_;
            }
            if (auto it = answers_.find(path); it != answers_.end()) answer = it->second;
            if (auto it = responders_.find(path); it != responders_.end()) responder = it->second;
            // Matching prefixes come in order of length, and the last one stays: "/live/hd/" beats
            // "/live/". A path containing ".." matches no folder and falls through to the other
            // answers.
            for (const auto& [prefix, folder] : folders_)
                if (path.starts_with(prefix) && path.find("..") == std::string::npos)
                    file = folder / path.substr(prefix.size());
        }
        if (!file.empty()) {
            std::error_code ec;
            // The overload with an error code reports a missing file as false without throwing.
            if (!std::filesystem::is_regular_file(file, ec)) {
                res.status = 404;
                return;
            }
            const auto type =
                file.extension() == ".m3u8" ? "application/vnd.apple.mpegurl" : "video/mp2t";
            res.set_content(slurp(file), type);
            return;
        }
        if (responder.first) {
            // Runs without lock_, so a responder may call count() or serve() on the fake without a
            // deadlock. Requests in parallel can run it on several threads at once, so state it
            // shares needs its own guard.
            auto [status, body] = responder.first(query);
            res.status = status;
            res.set_content(body, responder.second);
            return;
        }
        switch (answer.kind) {
        case Answer::Kind::body:
            res.set_content(answer.body, answer.content_type);
            return;
        case Answer::Kind::status:
            res.status = answer.status;
            res.set_content("no such file", "text/plain");
            return;
        case Answer::Kind::redirect:
            res.set_redirect(answer.body);
            return;
        case Answer::Kind::stall:
            // The full length is announced at once, then the provider is called with the offset
            // reached so far. For 1000 bytes with first = 100 it sends 100, pauses, and sends 900
            // from offset 100. The pause depends on the offset having moved and bytes being left,
            // so first must lie between 1 and the size less one. The answer is captured by value
            // because the provider runs after this handler has returned.
            res.set_content_provider(
                answer.body.size(), answer.content_type,
                [answer](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    if (offset == 0) return sink.write(answer.body.data(), answer.first);
                    std::this_thread::sleep_for(answer.pause);
                    return sink.write(answer.body.data() + offset, answer.body.size() - offset);
                });
            return;
        case Answer::Kind::endless:
            res.set_chunked_content_provider(
                "audio/x-mpegurl", [n = 0](std::size_t, httplib::DataSink& sink) mutable {
                    // n goes up before the loop uses it, so the first chunk has the header and
                    // channels 256 to 511, the second 512 to 767. The stream addresses repeat 0 to
                    // 255 in each chunk.
                    std::string lines = n++ == 0 ? "#EXTM3U\n" : "";
                    for (int i = 0; i < 256; ++i)
                        lines += "#EXTINF:-1,Channel " + std::to_string(n * 256 + i) +
                                 "\nhttp://127.0.0.1/stream/" + std::to_string(i) + "\n";
                    return sink.write(lines.data(), lines.size());
                });
            return;
        }
    });
    server_.start();
}

// Releases first, as a held answer would otherwise sit out the rest of its 30 s while the server
// stops.
FakeIptv::~FakeIptv() {
    release();
    server_.stop();
}

void FakeIptv::set(const std::string& path, Answer answer) {
    std::lock_guard guard(lock_);
    answers_[path] = std::move(answer);
}

void FakeIptv::serve(const std::string& path, std::string body, std::string content_type) {
    set(path, {Answer::Kind::body, 200, std::move(body), std::move(content_type), 0, {}});
}

// A responder outranks a fixed answer, so a later serve() or fail() for the same path has no
// effect.
void FakeIptv::respond(const std::string& path, Responder responder, std::string content_type) {
    std::lock_guard guard(lock_);
    responders_[path] = {std::move(responder), std::move(content_type)};
}

void FakeIptv::fail(const std::string& path, int status) {
    set(path, {Answer::Kind::status, status, "", "", 0, {}});
}

void FakeIptv::stall(const std::string& path, std::string body, std::size_t first,
                     std::chrono::milliseconds pause) {
    set(path, {Answer::Kind::stall, 200, std::move(body), "audio/x-mpegurl", first, pause});
}

void FakeIptv::redirect(const std::string& path, const std::string& to) {
    set(path, {Answer::Kind::redirect, 302, to, "", 0, {}});
}

void FakeIptv::endless(const std::string& path) {
    set(path, {Answer::Kind::endless, 200, "", "", 0, {}});
}

// With the prefix "/live/", "/live/a.ts" reads a.ts in folder. The prefix takes the slash with it,
// which keeps the rest a relative path.
void FakeIptv::files(const std::string& prefix, std::filesystem::path folder) {
    std::lock_guard guard(lock_);
    folders_[prefix] = std::move(folder);
}

void FakeIptv::hold() {
    std::lock_guard guard(lock_);
    held_ = true;
}

void FakeIptv::release() {
    {
        std::lock_guard guard(lock_);
        held_ = false;
    }
    released_.notify_all();
}

std::size_t FakeIptv::waiting() const {
    std::lock_guard guard(lock_);
    return waiting_;
}

std::vector<FakeIptv::Seen> FakeIptv::seen() const {
    std::lock_guard guard(lock_);
    return seen_;
}

// The query isn't part of the path, so requests that differ only in their query are counted
// together.
std::size_t FakeIptv::count(const std::string& path) const {
    std::lock_guard guard(lock_);
    std::size_t n = 0;
    for (const auto& s : seen_)
        n += s.path == path;
    return n;
}

std::size_t FakeIptv::requests() const {
    std::lock_guard guard(lock_);
    return seen_.size();
}

void FakeIptv::clear_log() {
    std::lock_guard guard(lock_);
    seen_.clear();
}

// Each piece is compressed on its own and the results are joined, so a reader that stops after the
// first gzip member loses the rest. Returns "" when python3 fails.
std::string python_gzip(const std::vector<std::string>& pieces) {
    ScratchDir dir;
    std::vector<std::string> argv = {"python3", "-c",
                                     "import gzip, sys\n"
                                     "out = open(sys.argv[1], 'wb')\n"
                                     "for p in sys.argv[2:]:\n"
                                     "    out.write(gzip.compress(open(p, 'rb').read()))\n",
                                     (dir / "out.gz").string()};
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const auto file = dir / ("piece" + std::to_string(i));
        spit(file, pieces[i]);
        argv.push_back(file.string());
    }
    if (run_program(argv) != 0) return {};
    return slurp(dir / "out.gz");
}

} // namespace vt::test
