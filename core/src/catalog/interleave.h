// Several lists of catalogue items merged by taking turns: the first item of every list, then
// every second item, and so on, each id once.
#pragma once

#include "media/records.h"

#include <cstddef>
#include <vector>

namespace vt::catalog {

// At most limit items; an item whose id an earlier one took is skipped (its type does not count).
std::vector<media::MetaPreview>
interleave(const std::vector<std::vector<media::MetaPreview>>& lists, std::size_t limit);

} // namespace vt::catalog
