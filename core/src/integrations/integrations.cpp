#include "integrations/integrations.h"

namespace vt::integrations {

Json info() {
    Json value = Json::object();
    value["discord"] = false;
    // What this build can connect: Trakt turns true once its sign-in and scrobbling exist.
    value["trakt"] = false;
    value["simkl"] = false;
    return value;
}

} // namespace vt::integrations
