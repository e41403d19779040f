/*
 * Serves canned JSON over one GET route and records what was asked and how many requests
 * overlapped. The constructor registers the route before starting the server; the answer() calls
 * only fill a map that each request reads under lock_, so tests may change answers while it runs.
 * A request is counted, logged, matched, perhaps held at the gate, then delayed and answered. The
 * gate has its own mutex, so requests waiting there don't block lookups or seen().
 */
#include "support/fake_tmdb.h"

#include <httplib.h>

#include <cstdlib>
#include <thread>

namespace vt::test {

FakeTmdb::FakeTmdb() {
    // A request held at the gate keeps its worker, so at most 32 can be in flight together.
    server_.routes().new_task_queue = [] { return new httplib::ThreadPool(32); };
    server_.routes().Get(R"(/3(/.*))", [this](const httplib::Request& req, httplib::Response& res) {
        const int now = ++in_flight_;
        // A failed exchange reloads seen, so the loop ends once the stored maximum is at least
        // now.
        for (int seen = max_in_flight_;
             now > seen && !max_in_flight_.compare_exchange_weak(seen, now);) {
        }
        const std::string path = req.matches[1];
        std::string query;
        if (auto at = req.target.find('?'); at != std::string::npos)
            query = req.target.substr(at + 1);
        Answer answer{
            404,
            R"({"status_code":34,"status_message":"The resource you requested could not be found."})"};
        {
            std::lock_guard guard(lock_);
            seen_.push_back({path, query, req.get_header_value("Authorization")});
            // Page answers share the map under keys such as "/search/movie?page=2"; one found
            // there replaces the path's own answer.
            if (auto it = answers_.find(path); it != answers_.end()) answer = it->second;
            if (req.has_param("page"))
                if (auto it = answers_.find(path + "?page=" + req.get_param_value("page"));
                    it != answers_.end())
                    answer = it->second;
        }
        bool gated = false;
        {
            std::unique_lock gate(gate_lock_);
            gated = gate_ > 0 && path.starts_with(gate_prefix_);
            // With a gate of 3, two requests wait and the third opens it for all.
            if (gated && ++gated_in_flight_ >= gate_) {
                gate_open_ = true;
                gate_cv_.notify_all();
            } else if (gated) {
                gate_cv_.wait_for(gate, std::chrono::seconds(10), [&] { return gate_open_; });
            }
        }
        if (auto ms = delay_ms_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        res.status = answer.status;
        res.set_content(answer.body, answer.content_type);
        // Uses the flag taken on entry, so each increment is undone once even if the gate has
        // changed since.
        if (gated) {
            std::lock_guard gate(gate_lock_);
            --gated_in_flight_;
        }
        --in_flight_;
    });
    server_.start();
}

void FakeTmdb::hold_until_in_flight(int n, std::string prefix) {
    std::lock_guard gate(gate_lock_);
    gate_ = n;
    gate_prefix_ = std::move(prefix);
    gate_open_ = false;
    gate_cv_.notify_all();
}

void FakeTmdb::answer(const std::string& path, std::string body, int status) {
    answer(path, Answer{status, std::move(body)});
}

void FakeTmdb::answer(const std::string& path, Answer a) {
    std::lock_guard guard(lock_);
    answers_[path] = std::move(a);
}

void FakeTmdb::answer_page(const std::string& path, int page, std::string body, int status) {
    answer(path + "?page=" + std::to_string(page), Answer{status, std::move(body)});
}

std::vector<FakeTmdb::Seen> FakeTmdb::seen() const {
    std::lock_guard guard(lock_);
    return seen_;
}

std::size_t FakeTmdb::count(const std::string& path) const {
    std::lock_guard guard(lock_);
    std::size_t n = 0;
    for (const auto& s : seen_)
        n += s.path == path;
    return n;
}

void FakeTmdb::clear_log() {
    std::lock_guard guard(lock_);
    seen_.clear();
    max_in_flight_ = 0;
}

void FakeTmdb::use_in_environment() const {
    setenv("VANTREL_ENDPOINT_TMDB", api().c_str(), 1);
    setenv("VANTREL_ENDPOINT_TMDB_SITE", base().c_str(), 1);
}

} // namespace vt::test
