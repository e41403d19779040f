// A thumbnail repository's listing as the thumbnail thread reads it: any bytes give no list or
// names that each came from one box-art path, and the names index and match without fault.
#include "fuzz_input.h"

#include "retro/thumbnails.h"
#include "retro/titles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [title, listing] = vt::fuzz::split_line(vt::fuzz::text(data, size));
    auto names = vt::retro::thumbnail_names_from_listing(listing);
    if (!names) return 0;
    for (const auto& name : *names)
        if (name.size() + 18 > listing.size()) vt::fuzz::fail("a name longer than its path");
    const auto index = vt::retro::build_name_index(*names);
    const auto first = vt::retro::match_name_in_index(*index, title, title);
    if (first != vt::retro::match_name_in_index(*index, title, title))
        vt::fuzz::fail("a cached match differs from the first answer");
    if (first && !index->name_set.contains(*first) && *first != title)
        vt::fuzz::fail("a match that is no name of the index");
    return 0;
}
