#include "runtime/log.h"

#include <string>
#include <unistd.h>

namespace vt::log {

void line(std::string_view area, std::string_view text) {
    std::string out;
    out.reserve(area.size() + text.size() + 3);
    out.append(area).append(": ").append(text).push_back('\n');
    // write(2) on one buffer keeps the line whole; a short write to a pipe is finished here.
    std::string_view rest = out;
    while (!rest.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
        if (n <= 0) return;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

} // namespace vt::log
