// The screensaver's slides: artwork of the first few home catalogues, in random order.
#pragma once

#include "home/rows.h"

#include <optional>
#include <vector>

namespace vt::home {

inline constexpr std::size_t kSlideCatalogs = 3;
inline constexpr std::size_t kSlideItemsEach = 10;
inline constexpr std::size_t kSlideItems = 30;

// The lists taken by position, each "type:id" once, the first 30 counted.
std::vector<media::MetaPreview>
slide_items(const std::vector<std::vector<media::MetaPreview>>& lists);

// {"id","title","backdropUrl","logoUrl","genres"}; nothing without a backdrop.
std::optional<Json> make_slide(const media::MetaPreview& item);

// The slides of the current profile (kids-filtered on a kids profile), shuffled.
awaitable<Json> handle_ambient_slides(Services s);

} // namespace vt::home
