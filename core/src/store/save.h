// The one way the core saves a JSON store: the whole text goes to a temporary file beside the
// target (mode 0600, synced), which then replaces the target by a rename; the folder is synced
// after the rename (both syncs left out for a variant with `synced` false). Stores differ only in
// the name of the temporary file and in whether a failed rename is retried once after removing the
// target (see `Variant`).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vt::save {

namespace fs = std::filesystem;

enum class TempName {
    JsonTmp,  // extension replaced by "json.tmp": records.json -> records.json.tmp
    Tmp,      // extension replaced by "tmp": state.json -> state.tmp
    Appended, // ".tmp" appended to the whole name
};

struct Variant {
    TempName temp;
    bool retry_rename; // on a failed rename: remove the target and rename once more
    // False for a file that is written anew before every use (a program's configuration made
    // for one run): it keeps the private temporary file and the rename, not the two syncs,
    // since no later run needs it to survive a crash.
    bool synced = true;
};

inline constexpr Variant records_variant{TempName::JsonTmp, true};
inline constexpr Variant prefs_variant{TempName::JsonTmp, true};
// Each later store defines its own variant beside itself.

fs::path temp_path(const fs::path& target, TempName temp);

// Writes text over target; saves of one target run one at a time. False when the text did not
// reach the target; callers may drop that: a synced save that failed is tried again from a
// thread of the routine's own (after 1 s, the pause doubling to 30 s) until it or a newer save
// of the target succeeds. After a false, errno holds the cause.
bool write_file(const fs::path& target, std::string_view text, Variant variant);

// The whole content of a file, or nothing when it cannot be read.
std::optional<std::string> read_file(const fs::path& path);

// What a store starts from: the target's bytes, or, when the target is missing, those of its
// temporary file (a save that stopped between a removal and the rename leaves only that one).
struct Source {
    std::optional<std::string> bytes;
    bool from_temp = false;
};
Source read_store(const fs::path& target, TempName temp);

// Moves an unreadable store out of the way ("<name>.bad-<unix ms>") so the first save does not
// destroy it, and logs one line. Does nothing when the target is gone.
void set_aside(const fs::path& target);

// Creates a folder that holds secrets: missing parents are created, the folder gets mode 0700.
void make_private_dir(const fs::path& dir);

// The "newer than written" test: a save writes only when its generation is greater than the last
// one that reached the file step; an older save arriving later does nothing.
class NewerThanWritten {
  public:
    // Runs write() when g is newer; records g as written either way it went. True when it ran.
    bool run(std::uint64_t g, const std::function<void()>& write);
    std::uint64_t last_written() const;

  private:
    mutable std::mutex lock_;
    std::uint64_t last_written_ = 0; // guarded by lock_
};

// One long-lived thread per store that runs the store's write job whenever asked. Requests made
// while the job runs fold into one more run, so the job always writes the newest content and a
// burst of changes ends in few writes. Callers never wait for the disk.
class Writer {
  public:
    explicit Writer(std::function<void()> job);
    ~Writer(); // finishes every request made so far, then ends the thread
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void request();
    // Returns once every request made before the call has been run.
    void flush();

    struct State; // the thread's side; public only for the registry of flush_all

  private:
    std::shared_ptr<State> state_;
};

// Finishes the pending saves of every live Writer; for the host's shutdown and the exit handler.
void flush_all();

} // namespace vt::save
