/*
 * Builds a key status reply that shows at most the key's last four characters.
 */
#include "dispatch/key_status.h"

#include "runtime/utf8.h"

namespace vt::dispatch {

Json key_status(const std::optional<std::string>& key) {
    if (!key) return Json{{"hasKey", false}};
    return Json{{"hasKey", true}, {"ending", std::string(utf8::last_chars(*key, 4))}};
}

} // namespace vt::dispatch
