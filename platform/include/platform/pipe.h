// A named byte stream between two processes of one user, the stand-in for a named pipe: a
// Unix-domain stream socket whose name is a path, normally in the private run-time folder. The
// server end binds and listens before the other process starts; the client end connects.
#pragma once

#include <tl/expected.hpp>

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace vt::platform {

// One connected end. Move-only; closes its socket when destroyed.
class PipeStream {
  public:
    PipeStream() = default;
    explicit PipeStream(int fd) : fd_(fd) {}
    PipeStream(PipeStream&& other) noexcept;
    PipeStream& operator=(PipeStream&& other) noexcept;
    ~PipeStream();

    bool valid() const { return fd_ >= 0; }
    // Writes all the bytes; false when the other end is gone or writing fails (never SIGPIPE).
    bool write_all(std::string_view bytes);
    // Up to size bytes: their count, 0 at the end of the stream, -1 on a failure.
    long read(char* buffer, std::size_t size);
    // Ends both directions, waking a reader blocked on this end; the socket stays open.
    void shutdown();
    void close();

  private:
    int fd_ = -1;
};

// The listening end at a path. Move-only; closing it removes the name.
class PipeListener {
  public:
    // Binds and listens; an existing name is refused (EADDRINUSE), as is any other failure, with
    // its errno.
    static tl::expected<PipeListener, int> create(const std::filesystem::path& path);
    PipeListener() = default;
    PipeListener(PipeListener&& other) noexcept;
    PipeListener& operator=(PipeListener&& other) noexcept;
    ~PipeListener();

    // Waits for one client of this user: a connection from another user is closed and the wait
    // goes on. The errno of a failed wait.
    tl::expected<PipeStream, int> accept();
    const std::filesystem::path& path() const { return path_; }
    // Closes the socket and removes the name.
    void close();

  private:
    int fd_ = -1;
    std::filesystem::path path_;
};

// Connects to the listener at path; its errno when nobody listens there.
tl::expected<PipeStream, int> connect_pipe(const std::filesystem::path& path);

} // namespace vt::platform
