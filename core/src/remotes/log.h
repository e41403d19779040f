// The remote-control diagnostic log "vantrel-remote.log": one plain-text file shared by the
// remote-control, game-pad, retro, PC-games and outside-player code through remotes::log_line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>

namespace vt::remotes {

// A file past this size when a run opens the log is discarded; one of exactly this size stays.
inline constexpr std::uintmax_t log_discard_size = 1'048'576;
// A run writes lines while at most this many bytes of lines were written before them.
inline constexpr std::uint64_t log_run_budget = 524'288;

// The log of one run. Owned by the process-wide cell behind log_line; tests make their own.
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
    bool is_open() const;

  private:
    explicit RemoteLog(int fd);
    std::mutex lock_;
    int fd_;                    // -1: no file; set at open, read under lock_
    std::uint64_t written_ = 0; // bytes of line texts written this run, under lock_
};

// The current user's private folder for run-time files (platform::private_runtime_folder, which
// the retro player shares).
std::optional<std::filesystem::path> private_runtime_folder();

// Where this run's log lives: "vantrel-remote.log" in the private folder.
std::optional<std::filesystem::path> log_path();

// Writes one line to the process's log, opening it (and writing the run's header) on the first
// call. Never fails; a line past the run's budget or without a log file is dropped.
void log_line(std::string_view text);

} // namespace vt::remotes
