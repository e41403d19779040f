// Threads: the coroutine runs on the runtime; the sink's calls (head, chunk, ready) on the HTTP
// thread; the Spool's writing on the blocking pool, one drain at a time, so pieces reach the
// file in the order they came. The item is touched only under the items lock, found by id.
#include "downloads/transfer.h"
#include "names/downloads.h"

#include "dispatch/bridge.h"
#include "downloads/names.h"
#include "downloads/state.h"
#include "http/client.h"
#include "runtime/clock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>

namespace vt::downloads {
namespace {

using namespace std::chrono_literals;

// A write's size. Waking a thread to write each 16 KiB piece cost much of the transfer's CPU;
// batches much larger than this leave the CPU's cache before the blocking pool's thread copies
// them into the page cache (256 KiB made that copy several times slower than curl's own).
constexpr std::size_t kBatch = 64u << 10;
// Bytes waiting for the disk (besides the batch being written), beyond which the transfer
// pauses. Both buffers are made once (with room for the larger pieces curl hands over after a
// pause), so memory stays flat.
constexpr std::size_t kMaxQueued = 4 * kBatch;
constexpr std::size_t kBufferBytes = kMaxQueued + (1u << 20);
// Bytes short of a batch reach the disk (and the shown figures) this long after they came, so
// a slow or stalled source's progress still shows and survives the program being killed.
constexpr auto kFlushGap = std::chrono::milliseconds(250);

constexpr std::string_view kGone = "Gone";
constexpr std::string_view kExpired = "The link has expired. Retry finds a fresh one.";
constexpr std::string_view kConnect = "Couldn't connect: ";
constexpr std::string_view kAnswered = "The source answered ";
constexpr std::string_view kDropped = "The connection dropped (";
constexpr std::string_view kDroppedEnd = "). Retry carries on from here.";
constexpr std::string_view kEarly = "The download stopped early. Retry carries on from here.";
constexpr std::string_view kOpenFailed = "Couldn't write the file: ";
constexpr std::string_view kWriteFailed = "Couldn't write the file (is the disk full?): ";
constexpr std::string_view kRenameFailed = "Couldn't finish the file: ";

std::string errno_text(int error) {
    return std::strerror(error);
}

template <class F> void update_item(DownloadsState& state, const std::string& id, F change) {
    std::lock_guard lock(state.items_lock);
    for (auto& item : state.items)
        if (item.id == id) return change(item);
}

// The size of a regular file at path; 0 for nothing, a link or anything else.
std::uint64_t partial_size(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

// Opens the partial file for writing without following a link (nor blocking on a FIFO).
tl::expected<int, std::string> open_partial(const fs::path& path, bool cut) {
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) return tl::unexpected(errno_text(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return tl::unexpected(errno_text(EINVAL));
    }
    ::fcntl(fd, F_SETFL, 0);
    if (cut && ::ftruncate(fd, 0) != 0) {
        const int error = errno;
        ::close(fd);
        return tl::unexpected(errno_text(error));
    }
    return fd;
}

// The writer of one transfer. The HTTP thread hands it pieces; one drain at a time on the
// blocking pool writes them in batches at the running position and keeps the item's figures.
class Spool {
  public:
    Spool(std::string id, std::shared_ptr<DownloadsState> state, fs::path part)
        : id_(std::move(id)), state_(std::move(state)), part_(std::move(part)) {
        pending_.reserve(kBufferBytes);
        batch_.reserve(kBufferBytes);
    }
    ~Spool() {
        if (fd_ >= 0) ::close(fd_);
    }

    // HTTP thread: the answer is to be written from `start` on (the file cut first when asked).
    void begin(bool cut, std::uint64_t start, const std::shared_ptr<Spool>& self) {
        std::lock_guard lock(m_);
        began_ = true;
        cut_ = cut;
        position_ = received_ = start;
        tick_start_ = async::now();
        schedule(self); // opens the file now, so that a failure stops the transfer early
    }
    // HTTP thread: false once writing has failed, which stops the transfer.
    bool take(std::string_view piece, const std::shared_ptr<Spool>& self) {
        std::lock_guard lock(m_);
        if (failure_) return false;
        pending_.append(piece);
        if (pending_.size() >= kBatch) {
            schedule(self);
        } else if (!flush_armed_) {
            flush_armed_ = true;
            async::spawn([self](async::CancelToken) { return flush_later(self); });
        }
        return true;
    }
    // HTTP thread: whether another piece may come now.
    bool ready() {
        std::lock_guard lock(m_);
        // Only the buffer being filled counts: the one being written meanwhile keeps the disk
        // busy while the network fills the other.
        if (failure_ || pending_.size() < kMaxQueued) return true;
        wake_wanted_ = true;
        return false;
    }
    // Blocking pool, once the answer has ended: writes what is left, closes the file and gives
    // the writer's failure, if any.
    std::optional<std::string> close() {
        std::unique_lock lock(m_);
        drained_.wait(lock, [&] { return !draining_; });
        draining_ = closed_ = true;
        write_pending(lock, true);
        draining_ = false;
        if (fd_ >= 0 && ::close(fd_) != 0 && !failure_) failure_ = errno_text(errno);
        fd_ = -1;
        return failure_;
    }
    std::uint64_t received() {
        std::lock_guard lock(m_);
        return received_;
    }

  private:
    static awaitable<void> flush_later(std::shared_ptr<Spool> self) {
        co_await async::sleep_for(kFlushGap);
        std::lock_guard lock(self->m_);
        self->flush_armed_ = false;
        if (!self->closed_ && !self->pending_.empty()) self->schedule(self);
    }

    void schedule(const std::shared_ptr<Spool>& self) { // under m_
        if (draining_) return;
        draining_ = true;
        async::post_blocking([self] { self->drain(); });
    }

    void drain() {
        std::unique_lock lock(m_);
        write_pending(lock, false);
        draining_ = false;
        const bool wake = std::exchange(wake_wanted_, false);
        lock.unlock();
        drained_.notify_all();
        if (wake) http::resume_streams();
    }

    // Writes what waits, then carries on while whole batches wait (with `all`, to the last
    // byte). Called with m_ held by the one drain; releases it while writing.
    void write_pending(std::unique_lock<std::mutex>& lock, bool all) {
        for (bool first = true;; first = false) {
            if (began_ && fd_ < 0 && !failure_) {
                auto fd = open_partial(part_, cut_);
                if (fd)
                    fd_ = *fd;
                else
                    failure_ = std::string(kOpenFailed) + fd.error();
            }
            if (failure_) pending_.clear();
            if (pending_.empty() || (!first && !all && pending_.size() < kBatch)) break;
            batch_.swap(pending_);
            const std::uint64_t at = position_;
            lock.unlock();
            const int error = write_at(batch_, at);
            lock.lock();
            if (error != 0)
                failure_ = std::string(kWriteFailed) + errno_text(error);
            else
                advance(batch_.size(), lock);
            batch_.clear();
            if (std::exchange(wake_wanted_, false)) {
                lock.unlock();
                http::resume_streams();
                lock.lock();
            }
        }
    }

    int write_at(std::string_view data, std::uint64_t at) const {
        while (!data.empty()) {
            const ssize_t n = ::pwrite(fd_, data.data(), data.size(), static_cast<off_t>(at));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return errno;
            if (n == 0) return ENOSPC;
            data.remove_prefix(static_cast<std::size_t>(n));
            at += static_cast<std::uint64_t>(n);
        }
        return 0;
    }

    // The figures after n more bytes; the speed and an unforced publication once a second.
    void advance(std::size_t n, std::unique_lock<std::mutex>& lock) {
        position_ += n;
        received_ += n;
        tick_bytes_ += n;
        const auto now = async::now();
        const auto window =
            std::chrono::duration_cast<std::chrono::milliseconds>(now - tick_start_);
        const bool tick = window >= 1s;
        std::optional<std::uint64_t> speed;
        if (tick) {
            speed = tick_bytes_ * 1000 /
                    static_cast<std::uint64_t>(std::max<std::int64_t>(1, window.count()));
            tick_start_ = now;
            tick_bytes_ = 0;
        }
        const std::uint64_t received = received_;
        lock.unlock();
        update_item(*state_, id_, [&](Item& item) {
            item.received = received;
            if (speed) item.speed = *speed;
        });
        if (tick) publish(*state_, false);
        lock.lock();
    }

    const std::string id_;
    const std::shared_ptr<DownloadsState> state_;
    const fs::path part_;

    std::mutex m_;
    std::condition_variable drained_;
    std::string pending_;                // guarded by m_: pieces not yet taken by a drain
    bool draining_ = false;              // guarded by m_
    bool wake_wanted_ = false;           // guarded by m_: the HTTP thread paused for room
    bool began_ = false, cut_ = false;   // guarded by m_
    std::optional<std::string> failure_; // guarded by m_
    std::uint64_t position_ = 0, received_ = 0, tick_bytes_ = 0; // guarded by m_
    bool flush_armed_ = false, closed_ = false;                  // guarded by m_
    async::TimePoint tick_start_{};                              // guarded by m_
    // The drain's own: the file and the batch being written (m_ released meanwhile).
    int fd_ = -1;
    std::string batch_;
};

struct ContentRange {
    std::optional<std::uint64_t> first, last, size; // "bytes first-last/size", "*" as none
};

std::optional<std::uint64_t> number(std::string_view text) {
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::optional<ContentRange> content_range(const Headers& headers) {
    const auto it = std::find_if(headers.begin(), headers.end(), [](const Header& h) {
        return h.first.size() == 13 && strncasecmp(h.first.c_str(), "content-range", 13) == 0;
    });
    if (it == headers.end()) return std::nullopt;
    std::string_view text = it->second;
    if (!text.starts_with("bytes ")) return std::nullopt;
    text.remove_prefix(6);
    const auto slash = text.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    ContentRange range;
    const auto span = text.substr(0, slash), size = text.substr(slash + 1);
    if (size != "*" && !(range.size = number(size))) return std::nullopt;
    if (span != "*") {
        const auto dash = span.find('-');
        if (dash == std::string_view::npos) return std::nullopt;
        range.first = number(span.substr(0, dash));
        range.last = number(span.substr(dash + 1));
        if (!range.first || !range.last || *range.last < *range.first) return std::nullopt;
    }
    return range;
}

// What the answer's head decided, written on the HTTP thread before any piece.
struct Answer {
    enum class Verdict { write, fail, complete, restart };
    bool headed = false;
    Verdict verdict = Verdict::write;
    std::string message;
    std::uint64_t total = 0;
    Headers headers;
};

// The head of one answer to a request from `offset`. A 206 is appended only when its range
// starts at the offset and agrees with every size known; otherwise the file starts again.
bool judge_head(Answer& answer, std::uint16_t status, std::int64_t length, std::uint64_t offset,
                std::uint64_t known_total) {
    answer.headed = true;
    const auto stop = [&](Answer::Verdict verdict, std::string message = {}) {
        answer.verdict = verdict;
        answer.message = std::move(message);
        return false;
    };
    if (status == 403 || status == 404 || status == 410)
        return stop(Answer::Verdict::fail, std::string(kExpired));
    const auto range = content_range(answer.headers);
    // A partial file that already holds the whole file.
    if (status == 416 && offset > 0 && range && !range->first && range->size == offset)
        return stop(Answer::Verdict::complete);
    if (status < 200 || status > 299)
        return stop(Answer::Verdict::fail, std::string(kAnswered) + std::to_string(status) + ".");
    const std::uint64_t declared = length >= 0 ? static_cast<std::uint64_t>(length) : 0;
    if (status != 206) {
        answer.total = declared;
        return true;
    }
    const bool agrees = range && range->first == offset &&
                        (length < 0 || *range->last - *range->first + 1 == declared) &&
                        (!range->size || *range->last + 1 == *range->size) &&
                        (!range->size || known_total == 0 || *range->size == known_total);
    if (!agrees)
        return offset > 0 ? stop(Answer::Verdict::restart)
                          : stop(Answer::Verdict::fail, std::string(kAnswered) + "206.");
    answer.total = range->size ? *range->size : length >= 0 ? offset + declared : 0;
    return true;
}

struct Attempt {
    std::optional<std::string> failure;
    bool restart = false;
};

// One request from offset into the partial file; returns once the file is closed again.
awaitable<Attempt> fetch(std::string id, std::shared_ptr<DownloadsState> state, Item copy,
                         fs::path part, std::uint64_t offset, async::CancelToken token) {
    auto spool = std::make_shared<Spool>(id, state, part);
    auto answer = std::make_shared<Answer>();
    http::Request request = http::Client(state->transfer).get(copy.url);
    for (const auto& [name, value] : copy.headers)
        request.header(name, value);
    if (offset > 0) request.header("Range", "bytes=" + std::to_string(offset) + "-");
    request.cancel_with(token);
    http::Sink sink;
    sink.headers = [answer](const Headers& lines) { answer->headers = lines; };
    sink.head = [answer, spool, offset, id, state, known = copy.total](std::uint16_t status,
                                                                       std::int64_t length) {
        if (!judge_head(*answer, status, length, offset, known)) return false;
        const bool resuming = status == 206 && offset > 0;
        spool->begin(!resuming, resuming ? offset : 0, spool);
        update_item(*state, id, [&](Item& item) {
            item.total = answer->total;
            item.received = resuming ? offset : 0;
        });
        return true;
    };
    sink.chunk = [spool](std::string_view piece) { return spool->take(piece, spool); };
    sink.ready = [spool] { return spool->ready(); };
    auto streamed = co_await http::stream(std::move(request), std::move(sink));
    auto close = [spool] { return spool->close(); };
    auto written = co_await async::run_blocking(std::move(close));
    Attempt out;
    if (!answer->headed && !streamed) {
        out.failure = std::string(kConnect) + streamed.error().what();
    } else if (answer->verdict == Answer::Verdict::restart) {
        out.restart = true;
    } else if (answer->verdict == Answer::Verdict::fail) {
        out.failure = answer->message;
    } else if (answer->verdict == Answer::Verdict::complete) {
        update_item(*state, id, [&](Item& item) { item.received = item.total = offset; });
    } else if (written) {
        out.failure = std::move(written);
    } else if (!streamed) {
        out.failure = std::string(kDropped) + streamed.error().what() + std::string(kDroppedEnd);
    } else if (answer->total > 0 && spool->received() < answer->total) {
        out.failure = std::string(kEarly);
    } else {
        const auto received = spool->received();
        update_item(*state, id, [&](Item& item) {
            item.received = received;
            item.total = std::max(answer->total, received);
        });
    }
    co_return out;
}

// The whole transfer up to the rename; its failure message, if any.
awaitable<std::optional<std::string>>
transfer_file(std::string id, std::shared_ptr<DownloadsState> state, async::CancelToken token) {
    std::optional<Item> copy;
    update_item(*state, id, [&](Item& item) { copy = item; });
    if (!copy) co_return std::string(kGone);
    const fs::path final_path = copy->path;
    const fs::path part = part_path(final_path);
    auto measure = [part] { return partial_size(part); };
    std::uint64_t offset = co_await async::run_blocking(std::move(measure));
    Attempt attempt = co_await fetch(id, state, *copy, part, offset, token);
    if (attempt.restart && !token.cancelled()) {
        // The answer was not the rest of this file: start it again from byte 0.
        copy->total = 0;
        attempt = co_await fetch(id, state, *copy, part, 0, token);
    }
    if (token.cancelled()) co_return std::nullopt;
    if (attempt.restart) co_return std::string(kAnswered) + "206.";
    if (attempt.failure) co_return attempt.failure;
    auto rename = [part, final_path] {
        return ::rename(part.c_str(), final_path.c_str()) == 0 ? 0 : errno;
    };
    const int renamed = co_await async::run_blocking(std::move(rename));
    if (renamed != 0) co_return std::string(kRenameFailed) + errno_text(renamed);
    co_return std::nullopt;
}

// What a transfer that ended by itself does; nothing when pause or remove took its handle.
void end_steps(const std::shared_ptr<DownloadsState>& state, const std::string& id,
               std::uint64_t serial, std::optional<std::string> failure) {
    {
        std::lock_guard lock(state->tasks_lock);
        auto it = state->tasks.find(id);
        if (it == state->tasks.end() || it->second.serial != serial) return;
        state->tasks.erase(it);
    }
    const bool done = !failure;
    finish(*state, id, std::move(failure));
    save(*state);
    publish(*state, true);
    if (done) bridge::emit(names::event::downloadDone, Json{{"id", id}});
    start_queued(state);
}

} // namespace

awaitable<void> run_transfer(std::string id, std::shared_ptr<DownloadsState> state,
                             std::uint64_t serial, async::Oneshot<bool> registered,
                             async::CancelToken token) {
    const FileClaim claim = claim_file(*state, id);
    co_await registered.wait();
    if (!token.cancelled()) co_await claim.previous.wait(token);
    std::optional<std::string> failure;
    if (!token.cancelled()) {
        try {
            failure = co_await transfer_file(id, state, token);
        } catch (...) {
            failure = "Something went wrong.";
        }
    }
    release_file(*state, id, claim);
    if (token.cancelled()) co_return;
    end_steps(state, id, serial, std::move(failure));
}

} // namespace vt::downloads
