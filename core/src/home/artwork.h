// A title's poster, background and logo links, from the artwork service by IMDb id when the
// title carries none of its own.
#pragma once

#include "media/records.h"

#include <optional>
#include <string>

namespace vt::home {

// The title's own poster when it starts "http", else the service's poster of its IMDb id.
std::optional<std::string> poster_url(const media::MetaPreview& title);
// The title's own non-empty background (logo), whatever its form, else the service's one.
std::optional<std::string> background_url(const media::MetaPreview& title);
std::optional<std::string> logo_url(const media::MetaPreview& title);

} // namespace vt::home
