// Random identifiers: a version-4 UUID as text, for new profiles, downloads and passwords.
#pragma once

#include <string>

namespace vt::ids {

// "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx", lower-case, from a generator of the calling thread.
std::string uuid4();

} // namespace vt::ids
