/*
 * Turns Qt WebEngine's sandbox off for root, keeping any value already set.
 */
#include "platform/web_engine.h"

#include <cstdlib>
#include <unistd.h>

namespace vt::platform {

void prepare_web_engine() {
    if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", /*overwrite=*/0);
}

} // namespace vt::platform
