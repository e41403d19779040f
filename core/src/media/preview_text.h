// Catalogue items and watching progress written straight to compact JSON text, for lists that
// are written whole and often (the home rows, the library and progress states): no JSON tree is
// built on the way.
#pragma once

#include "media/records.h"

#include <string>
#include <vector>

namespace vt::media {

// Append to out exactly the text json::dump of write_meta_preview, write_watch_progress and
// metas_to_value gives.
void append_meta_preview_text(std::string& out, const MetaPreview& m);
void append_watch_progress_text(std::string& out, const WatchProgress& p);
void append_metas_text(std::string& out, const std::vector<MetaPreview>& metas);

} // namespace vt::media
