// The phone's view of the current profile's library: "library" and "librarySync".
#pragma once

#include "companion/hub.h"

#include <vector>

namespace vt::companion {

// {"id","type","name","poster","releaseInfo"} of one title.
Json library_item(const media::MetaPreview& title);
// {"t":"library","items":[…]}, newest first.
Json library_message(const Library& library);
// Applies the operations in order; the "id" of every one applied.
std::vector<Json> apply_library_ops(const Library& library, const Json& ops);

} // namespace vt::companion
