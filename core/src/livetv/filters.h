// The channel filters of a refresh and the country list of the live tab: the channels counted
// by country, kept to the shown countries, and kept to those that don't look like channels in
// another language (listed words and marks in the group or name, letters of non-Latin scripts).
#pragma once

#include "livetv/records.h"
#include "livetv/state.h"

#include <string>
#include <string_view>
#include <vector>

namespace vt::livetv {

// Channels a country, larger counts first, equal counts by code; channels without one left out.
std::vector<CountryCount> count_countries(const std::vector<Channel>& channels);
// Keeps the channels whose country is one of shown; all of them when shown is empty.
void keep_shown_countries(std::vector<Channel>& channels, const std::vector<std::string>& shown);
// Removes the channels is_other_language marks; how many it removed.
std::size_t keep_english(std::vector<Channel>& channels);
bool is_other_language(std::string_view group, std::string_view name);
// The runs of letters and digits (ASCII, or Unicode alphabetic or numeric) of text.
std::vector<std::string_view> split_words(std::string_view text);
// Each code trimmed and fully upper-cased, empty ones dropped; order and repeats kept.
std::vector<std::string> normalize_countries(const std::vector<std::string>& codes);

} // namespace vt::livetv
