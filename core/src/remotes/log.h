// The remote-control diagnostic log "vantrel-remote.log": one plain-text file shared by the
// remote-control, game-pad, retro, PC-games and outside-player code through remotes::log_line.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace vt::remotes {

// A file past this size when a run opens the log is discarded; one of exactly this size stays.
inline constexpr std::uintmax_t log_discard_size = 1'048'576;
// A run writes lines while at most this many bytes of lines were written before them.
inline constexpr std::uint64_t log_run_budget = 524'288;

// The log of one run. Owned by the process-wide cell behind log_line; tests make their own.
//
// A line is written at once (write_line) or queued (queue_line) for the log's writer thread, so
// that a button press never waits for the disk; the writer gathers a burst's lines for up to
// 20 ms and writes them together. Each line keeps the time it was given, and the file holds
// lines in the order they were given: a line written at once first writes every line queued
// before it. flush, the destructor and the process's exit write what is queued.
class RemoteLog {
  public:
    // Discards an oversized file, opens it for appending (created 0600, never through a symbolic
    // link) and writes the run's header line. Without a path, or when opening fails, every
    // line is dropped.
    static std::unique_ptr<RemoteLog> open(const std::optional<std::filesystem::path>& file);
    ~RemoteLog();
    RemoteLog(const RemoteLog&) = delete;
    RemoteLog& operator=(const RemoteLog&) = delete;

    // Appends "HH:MM:SS.mmm text" and a line break while the run's budget allows it.
    void write_line(std::string_view text);
    // The same line, written by the writer thread within about 20 ms.
    void queue_line(std::string_view text);
    // Writes every queued line before it returns.
    void flush();
    bool is_open() const;

  private:
    explicit RemoteLog(int fd);
    // The stamped line added to queued_, or false past the budget or without a file.
    bool add_line(std::string_view text);
    // Writes what is queued; the caller holds write_lock_.
    void write_queued();
    void run_writer();

    // Taken around every write to the file, before lock_, so that lines reach it in order.
    std::mutex write_lock_;
    std::mutex lock_;
    std::condition_variable wake_;
    int fd_;                        // -1: no file; set at open, read under write_lock_
    std::uint64_t written_ = 0;     // bytes of line texts given this run, under lock_
    std::string queued_;            // stamped lines not yet written, under lock_
    std::string writing_;           // the lines being written, under write_lock_
    std::time_t stamp_second_ = -1; // the second stamp_ shows, under lock_
    char stamp_[16]{};              // its "HH:MM:SS", under lock_
    std::size_t stamp_length_ = 0;  // under lock_
    bool stopping_ = false;         // under lock_
    std::thread writer_;            // started with the first queued line, under lock_
};

// The current user's private folder for run-time files (platform::private_runtime_folder, which
// the retro player shares).
std::optional<std::filesystem::path> private_runtime_folder();

// Where this run's log lives: "vantrel-remote.log" in the private folder.
std::optional<std::filesystem::path> log_path();

// Writes one line to the process's log, opening it (and writing the run's header) on the first
// call. Never fails; a line past the run's budget or without a log file is dropped.
void log_line(std::string_view text);
// The same line queued for the log's writer thread (the remote layer's lines, written on the
// path of a button press).
void log_line_soon(std::string_view text);
// Writes the process log's queued lines (they are also written when the process exits).
void flush_log();

} // namespace vt::remotes
