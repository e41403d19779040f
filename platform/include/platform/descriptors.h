// The process's limit of open files: a core serving local players and phones holds a socket for
// each, and the system's default soft limit (often 1,024) is far below what it allows.
#pragma once

namespace vt::platform {

// Raises the soft limit of open descriptors to the hard one; nothing when it can't.
void raise_descriptor_limit();

} // namespace vt::platform
