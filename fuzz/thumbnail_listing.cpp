// A thumbnail repository's listing as the thumbnail thread reads it: any bytes give no list or
// names that each came from one box-art path, and the names index and match without fault.
#include "fuzz_input.h"

#include "retro/thumbnails.h"
#include "retro/titles.h"
#include "runtime/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [title, listing] = vt::fuzz::split_line(vt::fuzz::text(data, size));
    auto names = vt::retro::thumbnail_names_from_listing(listing);
    if (!names) return 0;
    // The listing is read as text: an invalid byte comes back as U+FFFD, three bytes long.
    const std::size_t read = vt::utf8::lossy(listing).size();
    for (const auto& name : *names)
        if (name.size() + 18 > read) vt::fuzz::fail("a name longer than its path");
    const auto index = vt::retro::build_name_index(*names);
    const auto first = vt::retro::match_name_in_index(*index, title, title);
    if (first != vt::retro::match_name_in_index(*index, title, title))
        vt::fuzz::fail("a cached match differs from the first answer");
    if (first && !index->name_set.contains(*first) && *first != title)
        vt::fuzz::fail("a match that is no name of the index");
    return 0;
}
