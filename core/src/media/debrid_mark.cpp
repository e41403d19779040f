/*
 * Writes a mark as JSON that keeps "no mark" (null) apart from a mark with unknown fields.
 */
#include "media/debrid_mark.h"

namespace vt::media {

Json write_debrid_mark(const std::optional<DebridMark>& m) {
    if (!m) return nullptr;
    Json o = Json::object();
    o["cached"] = json::or_null(m->cached);
    o["provider"] = json::or_null(m->provider);
    o["providerShort"] = json::or_null(m->providerShort);
    return o;
}

} // namespace vt::media
