// The transfer thread: one curl multi handle, owned by one thread, serving every client.
//
// Threads: start() and cancel() may be called from any thread; they queue work under mutex_ and
// wake the multi handle. Everything else (the multi handle, every easy handle and Transfer in
// running_) belongs to the transfer thread alone. done() callbacks run on that thread.
#include "http/engine.h"

#include "runtime/text.h"

#include <curl/curl.h>
#include <fmt/format.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vt::http::engine {
namespace {

// OpenSSL would tear itself down from an exit handler while this thread or a runtime thread may
// still be in a TLS call (the start-up update check, say); the process is ending anyway, so that
// clean-up is skipped. It is asked for when the library loads: the first OpenSSL call of any
// kind (a digest, a certificate read) registers the handler, and a later request is too late.
const bool kNoOpenSslExitHandler = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

using Clock = std::chrono::steady_clock;

constexpr std::string_view cancelled_text = "The request was cancelled.";
constexpr std::string_view too_large_text = "The answer was too large.";
constexpr std::string_view stopped_text = "The transfer was stopped.";

// What a failed transfer says, in words a viewer can act on: curl's own texts name ports,
// milliseconds and library terms ("Failed to connect to 127.0.0.1 port 9 after 0 ms"), and they
// reach the screen inside sentences such as "Couldn't download …: <reason>". Codes not listed
// keep curl's text.
struct PlainFailure {
    CURLcode code;
    std::string_view text;
};
constexpr PlainFailure kPlainFailures[] = {
    {CURLE_COULDNT_RESOLVE_HOST,
     "The server's address couldn't be found. Check the network connection."},
    {CURLE_COULDNT_RESOLVE_PROXY,
     "The proxy's address couldn't be found. Check the network connection."},
    {CURLE_COULDNT_CONNECT, "The server couldn't be reached. Check the network connection."},
    {CURLE_OPERATION_TIMEDOUT, "The server didn't answer in time."},
    {CURLE_SSL_CONNECT_ERROR, "A secure connection to the server couldn't be made."},
    {CURLE_PEER_FAILED_VERIFICATION, "The server's certificate couldn't be trusted."},
    {CURLE_GOT_NOTHING, "The server closed the connection without an answer."},
    {CURLE_TOO_MANY_REDIRECTS, "The server sent too many redirects."},
};

std::string failure_text(CURLcode code, const char* errbuf) {
    for (const PlainFailure& row : kPlainFailures)
        if (row.code == code) return std::string(row.text);
    return redact(errbuf[0] ? errbuf : curl_easy_strerror(code));
}

bool iequals_prefix(std::string_view line, std::string_view prefix) {
    return line.size() >= prefix.size() && text::iequals(line.substr(0, prefix.size()), prefix);
}

bool is_token(std::string_view text) {
    if (text.empty()) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) ||
               (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c));
    });
}

// One "Name: value" line of a head, the value trimmed; other lines are passed over.
void keep_header(Headers& lines, std::string_view line) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0 || line.starts_with("HTTP/")) return;
    auto value = line.substr(colon + 1);
    while (!value.empty() && std::strchr(" \t\r\n", value.front()))
        value.remove_prefix(1);
    while (!value.empty() && std::strchr(" \t\r\n", value.back()))
        value.remove_suffix(1);
    lines.emplace_back(std::string(line.substr(0, colon)), std::string(value));
}

struct Transfer {
    std::uint64_t id = 0;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    Request request;
    std::optional<Sink> sink;
    std::function<void(Outcome)> done;
    Outcome out;
    char errbuf[CURL_ERROR_SIZE] = {};
    Clock::time_point last_activity = Clock::now();
    curl_off_t last_down = 0, last_up = 0;
    bool saw_location = false;
    bool sink_headed = false;
    bool sink_stopped = false;
    bool sink_paused = false; // waiting for sink->ready()
    Headers answer_headers;   // of the answer whose head is arriving; for sink->headers

    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
    }

    long response_code() const {
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        return code;
    }

    // The sink's head call, once, when the final answer's head is in.
    bool head_sink() {
        if (sink_headed) return true;
        sink_headed = true;
        curl_off_t length = -1;
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (sink->headers) sink->headers(answer_headers);
        if (!sink->head || sink->head(static_cast<std::uint16_t>(response_code()), length))
            return true;
        sink_stopped = true;
        return false;
    }
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t len = size * count;
    t.last_activity = Clock::now();
    if (t.sink) {
        if (!t.head_sink()) return 0;
        if (t.sink->ready && !t.sink->ready()) {
            t.sink_paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        if (t.sink->chunk && !t.sink->chunk(std::string_view(data, len))) {
            t.sink_stopped = true;
            return 0;
        }
        return len;
    }
    if (t.out.body.empty()) {
        curl_off_t length = -1;
        curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length > 0 && static_cast<std::size_t>(length) <= t.request.settings.max_answer)
            t.out.body.reserve(static_cast<std::size_t>(length));
    }
    if (t.out.body.size() + len > t.request.settings.max_answer) {
        t.out.too_large = true;
        return 0;
    }
    t.out.body.append(data, len);
    return len;
}

// Tracks whether the final answer's head is complete: a redirect that curl follows and an
// interim 1xx answer are not final.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t len = size * count;
    const std::string_view line(data, len);
    t.last_activity = Clock::now();
    if (line.starts_with("HTTP/")) {
        t.out.head_done = false;
        t.saw_location = false;
        t.answer_headers.clear();
    } else if (iequals_prefix(line, "location:")) {
        t.saw_location = true;
    } else if (line == "\r\n" || line == "\n") {
        const long code = t.response_code();
        const bool redirect = code >= 300 && code < 400 && t.saw_location;
        if (code >= 200 && !redirect) {
            t.out.head_done = true;
            t.out.status = static_cast<std::uint16_t>(code);
        }
    }
    if (t.sink && t.sink->headers) keep_header(t.answer_headers, line);
    return len;
}

int on_progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto& t = *static_cast<Transfer*>(user);
    if (down != t.last_down || up != t.last_up) {
        t.last_down = down;
        t.last_up = up;
        t.last_activity = Clock::now();
    }
    return 0;
}

CURLcode on_ssl_context(CURL*, void* context, void* user) {
    const auto* file = static_cast<const std::string*>(user);
    SSL_CTX_load_verify_locations(static_cast<SSL_CTX*>(context), file->c_str(), nullptr);
    return CURLE_OK;
}

long millis(async::Duration d) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

// Headers that carry an account's key. curl sends custom headers on to whichever host a
// redirect names (it holds back only Authorization and Cookie), so a request with one of these
// follows no redirect.
constexpr std::string_view kKeyHeaders[] = {"x-goog-api-key"};

bool carries_key_header(const Request& r) {
    for (const auto& h : r.headers)
        for (auto name : kKeyHeaders)
            if (text::iequals(h.first, name)) return true;
    return false;
}

tl::expected<void, std::string> add_headers(Transfer& t) {
    const Request& r = t.request;
    bool has_accept = false, has_type = false;
    for (const auto& h : r.headers) {
        if (auto ok = check_header(h); !ok) return ok;
        has_accept |= iequals_prefix(h.first + ":", "accept:");
        has_type |= iequals_prefix(h.first + ":", "content-type:");
    }
    auto append = [&t](const std::string& line) {
        t.headers = curl_slist_append(t.headers, line.c_str());
    };
    if (!has_accept) append("Accept: */*");
    append("Expect:");
    if (!has_type) append("Content-Type:"); // curl would add a form type to every POST otherwise
    for (const auto& [name, value] : r.headers)
        append(value.empty() ? name + ";" : name + ": " + value);
    curl_easy_setopt(t.easy, CURLOPT_HTTPHEADER, t.headers);
    return {};
}

void set_method(Transfer& t) {
    CURL* e = t.easy;
    const Request& r = t.request;
    if (r.method == "GET" && !r.body) {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        return;
    }
    if (r.method == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        return;
    }
    if (r.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    if (r.body || r.method == "POST") {
        static const char empty[] = "";
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(r.body ? r.body->size() : 0));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body ? r.body->data() : empty);
    }
}

// Sets up t.easy (a fresh or a reset handle) for t's request.
tl::expected<void, std::string> configure(Transfer& t) {
    const Request& r = t.request;
    if (!is_token(r.method))
        return tl::unexpected(std::string("The request method cannot be sent."));
    if (!t.easy) return tl::unexpected(std::string("The request could not be prepared."));
    CURL* e = t.easy;
    if (auto ok = add_headers(t); !ok) return ok;
    curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errbuf);
    curl_easy_setopt(e, CURLOPT_USERAGENT, user_agent.data());
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, carries_key_header(r) ? 0L : 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, millis(r.settings.connect)));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS,
                     r.settings.total ? std::max(1L, millis(*r.settings.total)) : 0L);
    if (r.settings.receive_buffer > 0)
        curl_easy_setopt(e, CURLOPT_BUFFERSIZE, static_cast<long>(r.settings.receive_buffer));
    if (r.settings.low_speed_bytes > 0) {
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(r.settings.low_speed_bytes));
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME,
                         static_cast<long>(r.settings.low_speed_time.count()));
    }
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    if (!r.settings.extra_ca_file.empty()) {
        curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, on_ssl_context);
        curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, &t.request.settings.extra_ca_file);
    }
    set_method(t);
    return {};
}

class Engine {
  public:
    Engine() {
        (void)kNoOpenSslExitHandler;
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi_ = curl_multi_init();
        if (!multi_) throw std::runtime_error("http client");
        curl_multi_setopt(multi_, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
        size_cache();
        std::thread([this] { run(); }).detach();
    }

    std::uint64_t start(Request request, std::optional<Sink> sink,
                        std::function<void(Outcome)> done) {
        auto t = std::make_unique<Transfer>();
        t->id = next_id_++;
        t->request = std::move(request);
        t->sink = std::move(sink);
        t->done = std::move(done);
        const auto id = t->id;
        bool first = false;
        {
            std::lock_guard lock(mutex_);
            first = incoming_.empty();
            incoming_.push_back(std::move(t));
        }
        // A queue that held requests already has a wake-up on its way for them.
        if (first) curl_multi_wakeup(multi_);
        return id;
    }

    void cancel(std::uint64_t id) {
        {
            std::lock_guard lock(mutex_);
            cancels_.push_back(id);
        }
        curl_multi_wakeup(multi_);
    }

    void wake() { curl_multi_wakeup(multi_); }

  private:
    void run() {
        pthread_setname_np(pthread_self(), "vantrel-http");
        for (;;) {
            take_queued();
            resume_paused();
            int still_running = 0;
            curl_multi_perform(multi_, &still_running);
            while (CURLMsg* msg = curl_multi_info_read(multi_, &still_running))
                if (msg->msg == CURLMSG_DONE) finish(msg->easy_handle, msg->data.result);
            const auto wait = expire_idle();
            curl_multi_poll(multi_, nullptr, 0, wait, nullptr);
        }
    }

    void take_queued() {
        std::vector<std::unique_ptr<Transfer>> incoming;
        std::vector<std::uint64_t> cancels;
        {
            std::lock_guard lock(mutex_);
            incoming.swap(incoming_);
            cancels.swap(cancels_);
        }
        for (auto& t : incoming)
            add(std::move(t));
        for (auto id : cancels)
            if (auto it = running_.find(id); it != running_.end()) {
                it->second->out.cancelled = true;
                fail(it->second.get(), std::string(cancelled_text));
            }
    }

    void resume_paused() {
        for (auto& [id, t] : running_)
            if (t->sink_paused && t->sink->ready()) {
                t->sink_paused = false;
                t->last_activity = Clock::now();
                curl_easy_pause(t->easy, CURLPAUSE_CONT);
            }
    }

    void add(std::unique_ptr<Transfer> t) {
        if (t->request.cancel.cancelled()) { // cancelled before it started: never sent
            t->out.cancelled = true;
            t->out.error = std::string(cancelled_text);
            t->done(std::move(t->out));
            return;
        }
        t->easy = take_handle();
        auto configured = configure(*t);
        if (configured && curl_multi_add_handle(multi_, t->easy) != CURLM_OK)
            configured = tl::unexpected(std::string("The request could not be started."));
        if (!configured) {
            release_handle(*t);
            t->out.error = configured.error();
            t->done(std::move(t->out));
            return;
        }
        t->last_activity = Clock::now();
        by_handle_[t->easy] = t->id;
        running_[t->id] = std::move(t);
        if (running_.size() > most_running_) {
            most_running_ = running_.size();
            size_cache();
        }
    }

    // curl caps its connection cache at four connections per easy handle in the multi, counted
    // as handles come and go; between one batch of answers and the next requests that count
    // falls, and it closes connections that the next requests then open again. The cap is set
    // instead from the most transfers ever run at once.
    void size_cache() {
        const long size = static_cast<long>(std::max<std::size_t>(32, 4 * most_running_));
        curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, size);
    }

    // Easy handles are reset and used again: a fresh one costs its allocations and its receive
    // buffer on every request. Connections live in the multi handle, not in these.
    CURL* take_handle() {
        if (idle_handles_.empty()) return curl_easy_init();
        CURL* e = idle_handles_.back();
        idle_handles_.pop_back();
        return e;
    }

    void release_handle(Transfer& t) {
        if (!t.easy) return;
        if (idle_handles_.size() < kIdleHandles) {
            curl_easy_reset(t.easy);
            idle_handles_.push_back(t.easy);
        } else {
            curl_easy_cleanup(t.easy);
        }
        t.easy = nullptr;
    }

    void finish(CURL* easy, CURLcode code) {
        auto found = by_handle_.find(easy);
        if (found == by_handle_.end()) return;
        Transfer* t = running_.at(found->second).get();
        if (code == CURLE_OK) {
            t->out.status = static_cast<std::uint16_t>(t->response_code());
            t->out.head_done = true;
            if (t->sink && !t->head_sink()) return fail(t, std::string(stopped_text));
            t->out.ok = true;
            return complete(t);
        }
        if (t->out.too_large) return fail(t, std::string(too_large_text));
        if (t->sink_stopped) return fail(t, std::string(stopped_text));
        t->out.timed_out = code == CURLE_OPERATION_TIMEDOUT;
        fail(t, failure_text(code, t->errbuf));
    }

    // Read time-outs: a transfer that got no data for its read time is removed. Returns how
    // long the loop may wait before the next deadline. With nothing running it sleeps until a
    // request wakes it (curl's own timers still cut the wait short), so an idle program
    // doesn't wake this thread every second.
    int expire_idle() {
        const auto now = Clock::now();
        auto wait = std::chrono::milliseconds(running_.empty() ? 3600000 : 1000);
        std::vector<Transfer*> idle;
        for (auto& [id, t] : running_) {
            if (t->sink_paused) { // held back by its sink, not by the server
                t->last_activity = now;
                wait = std::min(wait, std::chrono::milliseconds(50));
                continue;
            }
            const auto deadline = t->last_activity + t->request.settings.read;
            if (deadline <= now)
                idle.push_back(t.get());
            else
                wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
        }
        for (Transfer* t : idle) {
            const double seconds = std::chrono::duration<double>(t->request.settings.read).count();
            t->out.timed_out = true;
            fail(t, fmt::format("No data came from the server for {:g} seconds.", seconds));
        }
        return static_cast<int>(std::max<long>(1, wait.count()));
    }

    void fail(Transfer* t, std::string text) {
        t->out.ok = false;
        t->out.error = std::move(text);
        complete(t);
    }

    void complete(Transfer* t) {
        curl_multi_remove_handle(multi_, t->easy);
        by_handle_.erase(t->easy);
        auto owned = std::move(running_.at(t->id));
        running_.erase(t->id);
        release_handle(*owned);
        owned->done(std::move(owned->out));
    }

    CURLM* multi_ = nullptr;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Transfer>> incoming_; // under mutex_
    std::vector<std::uint64_t> cancels_;              // under mutex_
    std::atomic<std::uint64_t> next_id_{1};
    std::unordered_map<std::uint64_t, std::unique_ptr<Transfer>> running_;
    std::unordered_map<CURL*, std::uint64_t> by_handle_;
    static constexpr std::size_t kIdleHandles = 64;
    std::vector<CURL*> idle_handles_;
    std::size_t most_running_ = 0;
};

// The one transfer thread of the process, made on first use and never torn down: transfers
// may still run while the process exits.
Engine& instance() {
    static Engine* engine = new Engine;
    return *engine;
}

} // namespace

tl::expected<void, std::string> check_header(const Header& header) {
    if (!is_token(header.first))
        return tl::unexpected(std::string("A request header has a name that cannot be sent."));
    if (header.second.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        return tl::unexpected(
            fmt::format("The request header {} has a value that cannot be sent.", header.first));
    return {};
}

std::uint64_t start(Request request, std::optional<Sink> sink, std::function<void(Outcome)> done) {
    return instance().start(std::move(request), std::move(sink), std::move(done));
}

void cancel(std::uint64_t id) {
    instance().cancel(id);
}

void wake() {
    instance().wake();
}

void prepare() {
    instance();
}

} // namespace vt::http::engine
