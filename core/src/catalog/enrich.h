// Completing a title from TMDB before the core answers with it: only what its add-on left
// empty is filled, from TMDB's details of the title and, for a series, from the seasons whose
// episodes lack a still or a text.
#pragma once

#include "catalog/tmdb.h"

namespace vt::tmdb {

// The title, completed. Never fails: without a key or an IMDb id nothing is asked, and a failed
// or unmatched lookup leaves the title as it came. A "/find" without a match is remembered in
// the caches, so the title is not looked up again until the core restarts.
awaitable<media::Meta> enrich_meta(Access access, media::Meta meta);

} // namespace vt::tmdb
