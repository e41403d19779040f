/*
 * Raises the soft limit on open descriptors to the hard one, and marks single descriptors
 * close-on-exec while keeping their other flags; neither reports a failure.
 */
#include "platform/descriptors.h"

#include <fcntl.h>
#include <sys/resource.h>

namespace vt::platform {

void raise_descriptor_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

void close_on_exec(int fd) {
    if (fd < 0) return;
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

} // namespace vt::platform
