#include "platform/priority.h"

namespace vt::platform {

Priority& Priority::process() {
    static Priority* priority = new Priority(); // never destroyed: detached threads use it
    return *priority;
}

} // namespace vt::platform
