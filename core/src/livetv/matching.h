// Pairing a source's channels with a guide's: the name key that lets "UK: BBC One HD" find the
// guide channel "BBC One", the merge of several guides (the first guide that names an id or a
// key keeps it), each channel's guide key, and the channels whose guide says they closed.
#pragma once

#include "livetv/records.h"

#include <string>
#include <string_view>
#include <vector>

namespace vt::livetv {

// The letters and digits of the lower-cased name without quality words ("hd", "4k", "sd",
// "fhd", "uhd", "hevc"), after a short prefix ended by ":" or "|" (at most 4 bytes) is cut off.
std::string name_key(std::string_view name);
// False for the empty word and the quality words; true for any other.
bool is_not_quality_word(std::string_view word);

// One guide's reading merged into the pass's maps: an id or a key already there keeps its value.
void merge_guide(GuideMap& programmes, NameMap& names, GuideMap guide_programmes,
                 NameMap guide_names);

// Each channel's guideKey: its tvgId when the guide has programmes under it, else the guide id
// its name key claimed when that id has programmes, else none.
void match_guides(std::vector<Channel>& channels, const GuideMap& programmes, const NameMap& names);
// The guide ids every one of whose programmes says the channel closed.
TextSet find_dead_channels(const GuideMap& programmes);
// Removes the channels matched to a closed guide id; the rest keep their order.
void remove_closed_channels(std::vector<Channel>& channels, const TextSet& closed);

} // namespace vt::livetv
