// The process's limit of open files: a core serving local players and phones holds a socket for
// each, and the system's default soft limit (often 1,024) is far below what it allows. And the
// close-on-exec mark of a descriptor opened by a library.
#pragma once

namespace vt::platform {

// Raises the soft limit of open descriptors to the hard one; nothing when it can't.
void raise_descriptor_limit();

// Marks a descriptor close-on-exec (Asio opens its sockets without it), so that a program this
// one starts doesn't hold it; nothing for -1 or when it can't.
void close_on_exec(int fd);

} // namespace vt::platform
