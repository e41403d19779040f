/*
 * Answers with three flags; only discord is computed, and an empty discord_configured reads as
 * false.
 */
#include "integrations/integrations.h"

namespace vt::integrations {

Json info(const Services& services) {
    Json value = Json::object();
    value["discord"] = services.discord_configured && services.discord_configured();
    value["trakt"] = true;
    value["simkl"] = false;
    return value;
}

} // namespace vt::integrations
