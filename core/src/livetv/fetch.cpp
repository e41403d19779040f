// Threads: the coroutines run on the runtime; the sinks' head, chunk and ready on the HTTP
// thread; the file spool's writing and unpacking on the blocking pool, one drain at a time.
#include "livetv/fetch.h"

#include "http/client.h"
#include "http/without_address.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace vt::livetv {
namespace {

constexpr std::size_t kBatch = 64u << 10;
constexpr std::size_t kMaxQueued = 4 * kBatch;
constexpr std::string_view kTooBig = "the file is too big";

std::string reach_failed(std::string_view host, std::string_view why) {
    return fmt::format("Couldn't reach {}: {}", host, why);
}
std::string answered(std::string_view host, int status) {
    return fmt::format("{} answered {}", host, status);
}
std::string stopped(std::string_view host, std::string_view why) {
    return fmt::format("Download from {} stopped: {}", host, why);
}

// The client's description, with any address in it (a redirect's, say) taken out.
std::string why(const http::HttpError& e) {
    return http::without_address(e.what());
}

bool is_gzip(std::string_view head) {
    return head.size() >= 3 && static_cast<unsigned char>(head[0]) == 0x1F &&
           static_cast<unsigned char>(head[1]) == 0x8B;
}

// A gzip stream of one or more members, unpacked as its pieces come.
class Inflater {
  public:
    Inflater() { ok_ = inflateInit2(&z_, 31) == Z_OK; }
    ~Inflater() { inflateEnd(&z_); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Unpacks the next piece, handing out what it gives; false once the stream is broken or
    // out says stop.
    template <class Out> bool feed(std::string_view in, Out&& out) {
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z_.avail_in = static_cast<uInt>(in.size());
        while (ok_) {
            if (member_end_) {
                if (z_.avail_in == 0) break;
                inflateReset(&z_); // the next member
                member_end_ = false;
            }
            z_.next_out = buffer_.data();
            z_.avail_out = static_cast<uInt>(buffer_.size());
            const int ret = inflate(&z_, Z_NO_FLUSH);
            const std::size_t made = buffer_.size() - z_.avail_out;
            if (made > 0 && !out(std::string_view(reinterpret_cast<char*>(buffer_.data()), made)))
                ok_ = false;
            if (ret == Z_STREAM_END) {
                member_end_ = true;
            } else if (ret == Z_OK) {
                if (z_.avail_in == 0 && z_.avail_out != 0) break;
            } else if (ret == Z_BUF_ERROR) {
                break;
            } else {
                ok_ = false;
            }
        }
        return ok_;
    }
    // Whether everything fed made whole members.
    bool complete() const { return ok_ && member_end_; }

  private:
    z_stream z_{};
    bool ok_ = false;
    bool member_end_ = false;
    std::array<Bytef, 32u << 10> buffer_{};
};

int open_private(const fs::path& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
}

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The writer of one download: the bytes as received go to `part`; a gzip file is unpacked into
// `tmp` at the same time.
class Spool {
  public:
    Spool(fs::path part, fs::path tmp, std::uint64_t max) : part_(part), tmp_(tmp), max_(max) {}
    ~Spool() {
        for (int fd : {part_fd_, tmp_fd_})
            if (fd >= 0) ::close(fd);
    }

    // HTTP thread.
    bool take(std::string_view piece, const std::shared_ptr<Spool>& self) {
        std::lock_guard lock(m_);
        if (too_big_ || failed_) return false;
        received_ += piece.size();
        if (received_ > max_) {
            too_big_ = true;
            return false;
        }
        pending_.append(piece);
        if (pending_.size() >= kBatch) schedule(self);
        return true;
    }
    bool ready() {
        std::lock_guard lock(m_);
        if (too_big_ || failed_ || pending_.size() < kMaxQueued) return true;
        wake_wanted_ = true;
        return false;
    }

    // Blocking pool, once the answer has ended: writes what is left and closes the files.
    void close() {
        std::unique_lock lock(m_);
        drained_.wait(lock, [&] { return !draining_; });
        draining_ = true;
        write_pending(lock);
        draining_ = false;
        for (int* fd : {&part_fd_, &tmp_fd_}) {
            if (*fd >= 0 && ::close(*fd) != 0) failed_ = true;
            *fd = -1;
        }
    }

    bool too_big() {
        std::lock_guard lock(m_);
        return too_big_;
    }
    bool failed() {
        std::lock_guard lock(m_);
        return failed_;
    }
    // Whether the unpacked file is the one to keep.
    bool unpacked() {
        std::lock_guard lock(m_);
        return inflater_ && inflater_->complete() && !unpack_failed_;
    }

  private:
    void schedule(const std::shared_ptr<Spool>& self) { // under m_
        if (draining_) return;
        draining_ = true;
        async::post_blocking([self] {
            std::unique_lock lock(self->m_);
            self->write_pending(lock);
            self->draining_ = false;
            const bool wake = std::exchange(self->wake_wanted_, false);
            lock.unlock();
            self->drained_.notify_all();
            if (wake) http::resume_streams();
        });
    }

    // With m_ held by the one drain; released while writing.
    void write_pending(std::unique_lock<std::mutex>& lock) {
        while (!pending_.empty() && !failed_ && !too_big_) {
            batch_.swap(pending_);
            lock.unlock();
            write_batch();
            batch_.clear();
            lock.lock();
            if (std::exchange(wake_wanted_, false)) {
                lock.unlock();
                http::resume_streams();
                lock.lock();
            }
        }
        pending_.clear();
    }

    // The drain's own files and inflater; the outcome flags under m_.
    void write_batch() {
        if (part_fd_ < 0) {
            part_fd_ = open_private(part_);
            if (part_fd_ >= 0 && is_gzip(batch_)) {
                tmp_fd_ = open_private(tmp_);
                inflater_ = std::make_unique<Inflater>();
            }
        }
        bool ok = part_fd_ >= 0 && write_all(part_fd_, batch_);
        bool big = false;
        if (inflater_ && !unpack_failed_) {
            const bool fed = inflater_->feed(batch_, [&](std::string_view out) {
                unpacked_ += out.size();
                if (unpacked_ > max_) return !(big = true);
                return tmp_fd_ >= 0 && write_all(tmp_fd_, out);
            });
            if (!fed) unpack_failed_ = true;
        }
        std::lock_guard lock(m_);
        if (!ok) failed_ = true;
        if (big) too_big_ = true;
    }

    const fs::path part_, tmp_;
    const std::uint64_t max_;
    std::mutex m_;
    std::condition_variable drained_;
    std::string pending_;            // guarded by m_
    bool draining_ = false;          // guarded by m_
    bool wake_wanted_ = false;       // guarded by m_
    bool too_big_ = false;           // guarded by m_
    bool failed_ = false;            // guarded by m_
    std::uint64_t received_ = 0;     // guarded by m_
    bool unpack_failed_ = false;     // the drain's, read under m_ once it has ended
    std::uint64_t unpacked_ = 0;     // the drain's
    int part_fd_ = -1, tmp_fd_ = -1; // the drain's
    std::unique_ptr<Inflater> inflater_;
    std::string batch_;
};

// What the answer's head said, written on the HTTP thread.
struct Head {
    std::mutex m;
    bool headed = false;
    std::uint16_t status = 0;
};

http::Request request_for(std::string url, const FetchLimits& limits) {
    auto settings = http::transfer_settings();
    settings.read = limits.read_gap;
    return http::Client(settings).get(std::move(url));
}

// The failure of a streamed answer, by where it stopped; nothing when it came whole.
std::optional<std::string> judge(const http::HttpResult<std::uint16_t>& streamed, Head& head,
                                 bool too_big, std::string_view host) {
    std::lock_guard lock(head.m);
    if (too_big) return stopped(host, kTooBig);
    if (head.status != 0 && (head.status < 200 || head.status > 299))
        return answered(host, head.status);
    if (!streamed)
        return head.headed ? stopped(host, why(streamed.error()))
                           : reach_failed(host, why(streamed.error()));
    return std::nullopt;
}

bool head_ok(Head& head, std::uint16_t status) {
    std::lock_guard lock(head.m);
    head.status = status;
    head.headed = true;
    return status >= 200 && status <= 299; // anything else stops before the body
}

std::int64_t mtime_ms(const struct stat& st) {
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
}

// A regular file at path that can be opened for reading (never through a link).
bool readable_file(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return ok;
}

bool fresh_copy(const fs::path& path, std::int64_t now) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const auto at = mtime_ms(st);
    return at <= now && now - at <= kFreshMs && readable_file(path);
}

// One download of url into target through its two temporary files.
awaitable<tl::expected<void, std::string>> download_to(fs::path target, std::string url,
                                                       FetchLimits limits) {
    const std::string host = url_host(url);
    fs::path part = target, tmp = target;
    part += ".part";
    tmp += ".tmp";
    auto spool = std::make_shared<Spool>(part, tmp, limits.max_bytes);
    auto head = std::make_shared<Head>();
    http::Sink sink;
    sink.head = [head](std::uint16_t status, std::int64_t) { return head_ok(*head, status); };
    sink.chunk = [spool](std::string_view piece) { return spool->take(piece, spool); };
    sink.ready = [spool] { return spool->ready(); };
    http::Request request = request_for(url, limits);
    auto streamed = co_await http::stream(std::move(request), std::move(sink));
    // GCC 12 destroys a temporary inside a co_await twice: each job is named first.
    auto close = [spool] { spool->close(); };
    co_await async::run_blocking(std::move(close));
    auto failure = judge(streamed, *head, spool->too_big(), host);
    if (!failure && spool->failed()) failure = stopped(host, "the file couldn't be written");
    const bool unpacked = !failure && spool->unpacked();
    auto finish = [&]() -> tl::expected<void, std::string> {
        std::error_code ec;
        if (failure) {
            fs::remove(part, ec);
            fs::remove(tmp, ec);
            return tl::unexpected(*failure);
        }
        // An empty body never opened the part file.
        if (!fs::exists(part, ec)) ::close(open_private(part));
        fs::rename(unpacked ? tmp : part, target, ec);
        fs::remove(part, ec);
        fs::remove(tmp, ec);
        if (ec) return tl::unexpected(stopped(host, "the file couldn't be written"));
        return {};
    };
    auto done = co_await async::run_blocking(std::move(finish));
    co_return done;
}

} // namespace

FetchLimits limits_of(const LiveTvState& state) {
    return {state.seams.max_file_bytes, state.seams.read_gap};
}

FetchLimits guide_limits_of(const LiveTvState& state) {
    return {state.seams.max_guide_bytes, state.seams.read_gap};
}

std::string url_host(std::string_view url) {
    if (const auto scheme = url.find("://"); scheme != std::string_view::npos)
        url.remove_prefix(scheme + 3);
    return std::string(url.substr(0, url.find_first_of(":/?")));
}

std::string unpack_gzip(std::string bytes, std::uint64_t max_bytes) {
    if (!is_gzip(bytes)) return bytes;
    Inflater inflater;
    std::string out;
    const bool fed = inflater.feed(bytes, [&](std::string_view piece) {
        if (out.size() + piece.size() > max_bytes) return false;
        out.append(piece);
        return true;
    });
    if (!fed || !inflater.complete()) return bytes;
    return out;
}

awaitable<tl::expected<std::string, std::string>> fetch(std::string url, FetchLimits limits) {
    const std::string host = url_host(url);
    struct Body {
        std::mutex m;
        std::string bytes;
        bool too_big = false;
    };
    auto body = std::make_shared<Body>();
    auto head = std::make_shared<Head>();
    http::Sink sink;
    sink.head = [head](std::uint16_t status, std::int64_t) { return head_ok(*head, status); };
    sink.chunk = [body, max = limits.max_bytes](std::string_view piece) {
        std::lock_guard lock(body->m);
        if (body->bytes.size() + piece.size() > max) return !(body->too_big = true);
        body->bytes.append(piece);
        return true;
    };
    http::Request request = request_for(url, limits);
    auto streamed = co_await http::stream(std::move(request), std::move(sink));
    std::lock_guard lock(body->m);
    if (auto failure = judge(streamed, *head, body->too_big, host))
        co_return tl::unexpected(std::move(*failure));
    co_return unpack_gzip(std::move(body->bytes), limits.max_bytes);
}

awaitable<tl::expected<fs::path, std::string>>
cached_fetch(std::shared_ptr<LiveTvState> state, std::string name, std::string url, bool force) {
    const auto limits = limits_of(*state);
    co_return co_await cached_fetch(std::move(state), std::move(name), std::move(url), force,
                                    limits);
}

awaitable<tl::expected<fs::path, std::string>> cached_fetch(std::shared_ptr<LiveTvState> state,
                                                            std::string name, std::string url,
                                                            bool force, FetchLimits limits) {
    const fs::path path = state->folder / name;
    const std::int64_t now = state->now_ms();
    if (!force) {
        auto check = [&] { return fresh_copy(path, now); };
        const bool fresh = co_await async::run_blocking(std::move(check));
        if (fresh) co_return path;
    }
    auto downloaded = co_await download_to(path, url, limits);
    if (downloaded) co_return path;
    auto check = [&] { return readable_file(path); };
    const bool kept = co_await async::run_blocking(std::move(check));
    if (kept) co_return path;
    co_return tl::unexpected(std::move(downloaded.error()));
}

} // namespace vt::livetv
