// Sending a file's bytes to a socket straight from the page cache (sendfile(2)), without the
// SIGPIPE a departed reader would raise in a program that doesn't ignore it.
#pragma once

#include <cstdint>

namespace vt::torrent {

struct Sent {
    std::uint64_t bytes = 0; // sent by this call
    // done: every byte asked; full: the socket takes no more now; failed: the reader left or the
    // file is shorter than asked.
    enum Stop { done, full, failed } stop = done;
};

// Sends bytes [offset, offset + count) of file_fd to the non-blocking socket_fd, as many as the
// socket takes now. SIGPIPE is blocked in the calling thread for the call, and one the call
// raised is taken off the thread before the old mask returns.
Sent send_file_part(int socket_fd, int file_fd, std::uint64_t offset, std::uint64_t count);

} // namespace vt::torrent
