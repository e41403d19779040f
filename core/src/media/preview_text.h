// Catalogue items written straight to compact JSON text, for lists that are written whole and
// often (the home rows): no JSON tree is built on the way.
#pragma once

#include "media/records.h"

#include <string>
#include <vector>

namespace vt::media {

// Appends to out exactly the text json::dump(metas_to_value(metas)) gives.
void append_metas_text(std::string& out, const std::vector<MetaPreview>& metas);

} // namespace vt::media
