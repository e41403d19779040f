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

// The text of read_meta_preview(value, missing_id), written from the stored value itself (no
// preview made on the way); false, with nothing appended, when the value gives no preview.
bool append_stored_preview_text(std::string& out, const Json& value, const std::string* missing_id);
void append_stored_preview_text(std::string& out, const StoredPreview& preview);
// The text of p with its card read from the stored card instead of p.media (written null when
// the card is missing or gives no preview); true when it gave one.
bool append_watch_progress_text(std::string& out, const WatchProgress& p, const Json* card);

} // namespace vt::media
