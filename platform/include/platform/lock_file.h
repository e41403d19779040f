// An exclusive advisory lock on a file, held for as long as the FileLock lives. Two cores on
// one data folder would each rewrite its stores from their own memory; the second must not start.
#pragma once

#include <tl/expected.hpp>

#include <string>

namespace vt::platform {

class FileLock {
  public:
    FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

  private:
    friend tl::expected<FileLock, std::string> lock_file(const std::string& path);
    explicit FileLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// The failure when another process holds the lock (other failures: the file can't be made or
// locked).
inline constexpr const char* kLockHeldElsewhere = "The data folder is in use by another Vantrel.";

// Creates `path` when missing and locks it without waiting; fails when another process holds it.
tl::expected<FileLock, std::string> lock_file(const std::string& path);

} // namespace vt::platform
