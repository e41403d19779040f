#include "store/save.h"

#include "runtime/log.h"
#include "runtime/wall_clock.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cxxabi.h>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vt::save {
namespace {

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Writes the temporary file: private mode, never through a symbolic link, synced before close
// unless the variant says otherwise.
// A file that could not be written whole is removed again, so a full disk keeps no half copy
// taking the space the next save needs; errno keeps the first cause.
bool write_temp(const fs::path& path, std::string_view text, bool synced) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, 0600) == 0 && write_all(fd, text) && (!synced || ::fsync(fd) == 0);
    int cause = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        cause = errno;
    }
    if (!ok) {
        ::unlink(path.c_str());
        errno = cause;
    }
    return ok;
}

void sync_dir(const fs::path& dir) {
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool rename_over(const fs::path& from, const fs::path& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

// A save that failed, kept to be tried again until it or a newer save of the target succeeds.
struct Retry {
    std::string text;
    Variant variant;
    std::uint64_t save = 0; // the target's save it was
    int attempts = 0;
    std::chrono::steady_clock::time_point due;
};

// One target's saves: one at a time (a retry never runs beside a caller's save, and never
// writes over a newer one), numbered.
struct Target {
    std::shared_ptr<std::mutex> file_lock = std::make_shared<std::mutex>();
    std::uint64_t saves = 0;
    std::optional<Retry> retry;
};

// The routine's one registry, never destroyed so that the exit handler can still use it: the
// live writers, for flush_all; the targets whose last save failed, so that a run of failures
// (a full disk, no descriptors left) is logged once; every target's saves and its retry.
// Lock order: a target's file lock, then this lock.
struct Registry {
    std::mutex lock;
    std::vector<std::shared_ptr<Writer::State>> writers; // guarded by lock
    std::set<std::string> failing;                       // guarded by lock
    std::map<std::string, Target> targets;               // guarded by lock
    std::condition_variable retry_wake;
    bool retrying = false; // the retry thread runs; guarded by lock
};
Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

// The pause before a failed save's next try: 1 s, doubling to 30 s.
std::chrono::milliseconds retry_pause(int attempts) {
    return std::chrono::milliseconds(std::min(1000 << std::min(attempts, 5), 30'000));
}

void note_outcome(const fs::path& target, bool saved, int cause) {
    auto& r = registry();
    std::lock_guard guard(r.lock);
    if (saved) {
        r.failing.erase(target.string());
        return;
    }
    if (!r.failing.insert(target.string()).second) return;
    log::line("store", fmt::format("couldn't save {}: {}", target.filename().string(),
                                   std::generic_category().message(cause)));
    errno = cause; // the caller may name the cause too
}

// The temporary file, then the rename; the outcome noted.
bool write_once(const fs::path& target, std::string_view text, Variant variant) {
    const fs::path temp = temp_path(target, variant.temp);
    if (!write_temp(temp, text, variant.synced)) {
        note_outcome(target, false, errno);
        return false;
    }
    // rename replaces the target atomically; the target is only removed when that failed
    // (say a folder stands in its place) and the store asks for the second attempt.
    bool renamed = rename_over(temp, target);
    if (!renamed && variant.retry_rename) {
        std::error_code ec;
        fs::remove(target, ec);
        renamed = rename_over(temp, target);
    }
    const int cause = errno;
    note_outcome(target, renamed, cause);
    if (renamed && variant.synced) sync_dir(target.parent_path());
    errno = cause;
    return renamed;
}

// Tries the retry of one target once more, when it is still the newest save: under the target's
// file lock, so no save of the store runs beside it.
void run_retry(const std::string& key) {
    auto& r = registry();
    std::shared_ptr<std::mutex> file_lock;
    {
        std::lock_guard guard(r.lock);
        auto it = r.targets.find(key);
        if (it == r.targets.end() || !it->second.retry) return;
        file_lock = it->second.file_lock;
    }
    std::lock_guard file(*file_lock);
    Retry retry;
    {
        std::lock_guard guard(r.lock);
        auto& t = r.targets[key];
        if (!t.retry) return; // a newer save got there
        retry = *t.retry;
    }
    const bool saved = write_once(key, retry.text, retry.variant);
    std::lock_guard guard(r.lock);
    auto& t = r.targets[key];
    if (!t.retry || t.retry->save != retry.save) return;
    if (saved) {
        t.retry.reset();
    } else {
        ++t.retry->attempts;
        t.retry->due = std::chrono::steady_clock::now() + retry_pause(t.retry->attempts);
    }
}

// The retry thread: sleeps until the earliest retry is due, runs the due ones, and ends when
// none is left.
void retry_loop() {
    auto& r = registry();
    std::unique_lock guard(r.lock);
    for (;;) {
        std::optional<std::chrono::steady_clock::time_point> next;
        std::vector<std::string> due;
        const auto now = std::chrono::steady_clock::now();
        for (const auto& [key, t] : r.targets) {
            if (!t.retry) continue;
            if (t.retry->due <= now)
                due.push_back(key);
            else if (!next || t.retry->due < *next)
                next = t.retry->due;
        }
        if (due.empty() && !next) {
            r.retrying = false;
            return;
        }
        if (due.empty()) {
            r.retry_wake.wait_until(guard, *next);
            continue;
        }
        guard.unlock();
        for (const auto& key : due)
            run_retry(key);
        guard.lock();
    }
}

} // namespace

fs::path temp_path(const fs::path& target, TempName temp) {
    fs::path p = target;
    switch (temp) {
    case TempName::JsonTmp:
        return p.replace_extension("json.tmp");
    case TempName::Tmp:
        return p.replace_extension("tmp");
    case TempName::Appended:
        return p += ".tmp";
    }
    return p += ".tmp";
}

bool write_file(const fs::path& target, std::string_view text, Variant variant) {
    auto& r = registry();
    const std::string key = target.string();
    std::shared_ptr<std::mutex> file_lock;
    std::uint64_t save = 0;
    {
        std::lock_guard guard(r.lock);
        auto& t = r.targets[key];
        file_lock = t.file_lock;
        save = ++t.saves;
    }
    std::lock_guard file(*file_lock);
    const bool saved = write_once(target, text, variant);
    const int cause = errno;
    {
        std::lock_guard guard(r.lock);
        auto& t = r.targets[key];
        if (saved) {
            t.retry.reset();
        } else if (variant.synced && t.saves == save) {
            // Tried again from a thread of its own: the store's next change may be far off.
            // A file made anew for each run (synced false) is left to its next run.
            t.retry = Retry{std::string(text), variant, save, 0,
                            std::chrono::steady_clock::now() + retry_pause(0)};
            if (!r.retrying) {
                r.retrying = true;
                std::thread(retry_loop).detach();
            }
            r.retry_wake.notify_all();
        }
    }
    errno = cause;
    return saved;
}

std::optional<std::string> read_file(const fs::path& path) {
    std::FILE* f = std::fopen(path.c_str(), "rbe");
    if (!f) return std::nullopt;
    std::string out;
    char buf[1 << 16];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return std::nullopt;
    return out;
}

Source read_store(const fs::path& target, TempName temp) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(target, ec))) return {read_file(target), false};
    auto bytes = read_file(temp_path(target, temp));
    return {std::move(bytes), bytes.has_value()};
}

void set_aside(const fs::path& target) {
    using namespace std::chrono;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(target, ec))) return;
    const auto ms = wall_ms();
    fs::path aside = target;
    aside += fmt::format(".bad-{}", ms);
    if (rename_over(target, aside))
        log::line("store", fmt::format("{} was unreadable and is kept as {}",
                                       target.filename().string(), aside.filename().string()));
    else
        log::line("store", fmt::format("{} is unreadable and could not be moved aside",
                                       target.filename().string()));
}

void make_private_dir(const fs::path& dir) {
    if (dir.empty()) return;
    std::error_code ec;
    fs::create_directories(dir, ec);
    ::chmod(dir.c_str(), 0700);
}

bool NewerThanWritten::run(std::uint64_t g, const std::function<void()>& write) {
    std::lock_guard guard(lock_);
    if (g <= last_written_) return false;
    write();
    last_written_ = g;
    return true;
}

std::uint64_t NewerThanWritten::last_written() const {
    std::lock_guard guard(lock_);
    return last_written_;
}

// ---- Writer --------------------------------------------------------------------------------

struct Writer::State {
    std::function<void()> job;
    std::mutex lock;
    std::condition_variable cv;
    std::uint64_t requested = 0; // guarded by lock
    std::uint64_t done = 0;      // guarded by lock
    bool stopping = false;       // guarded by lock
    std::thread thread;

    void run() {
        std::unique_lock guard(lock);
        for (;;) {
            cv.wait(guard, [&] { return requested > done || stopping; });
            if (requested == done) return; // stopping with nothing left
            std::uint64_t taken = requested;
            guard.unlock();
            try {
                job();
            } catch (abi::__forced_unwind&) {
                throw; // the thread is being ended: let it go
            } catch (...) {
                // A failed save is dropped; the next one writes the whole content again.
            }
            guard.lock();
            done = taken;
            cv.notify_all();
        }
    }
    void flush() {
        std::unique_lock guard(lock);
        std::uint64_t target = requested;
        cv.wait(guard, [&] { return done >= target; });
    }
};

Writer::Writer(std::function<void()> job) : state_(std::make_shared<State>()) {
    state_->job = std::move(job);
    state_->thread = std::thread([s = state_] { s->run(); });
    auto& r = registry();
    std::lock_guard guard(r.lock);
    r.writers.push_back(state_);
}

Writer::~Writer() {
    {
        auto& r = registry();
        std::lock_guard guard(r.lock);
        std::erase(r.writers, state_);
    }
    {
        std::lock_guard guard(state_->lock);
        state_->stopping = true;
    }
    state_->cv.notify_all();
    if (state_->thread.joinable()) state_->thread.join();
}

void Writer::request() {
    {
        std::lock_guard guard(state_->lock);
        ++state_->requested;
    }
    state_->cv.notify_all();
}

void Writer::flush() {
    state_->flush();
}

void flush_all() {
    std::vector<std::shared_ptr<Writer::State>> writers;
    std::vector<std::string> retries;
    {
        auto& r = registry();
        std::lock_guard guard(r.lock);
        writers = r.writers;
        for (const auto& [key, t] : r.targets)
            if (t.retry) retries.push_back(key);
    }
    for (auto& w : writers)
        w->flush();
    // A save still failing gets one more try before the end.
    for (const auto& key : retries)
        run_retry(key);
}

} // namespace vt::save
