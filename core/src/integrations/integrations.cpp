#include "integrations/integrations.h"

namespace vt::integrations {

Json info() {
    Json value = Json::object();
    value["discord"] = false;
    value["trakt"] = true;
    value["simkl"] = false;
    return value;
}

} // namespace vt::integrations
