// "remotes.json": the stored profiles, pretty-printed in byte order of the device ids, codes and
// seen codes; and its tolerant reader.
#pragma once

#include "remotes/registry.h"

#include <tl/expected.hpp>

#include <map>
#include <string>
#include <string_view>

namespace vt::remotes {

// The file's whole text: {"devices": {<id>: {name, vendor, product, bus, [remote,] mappings,
// seen}}}, two spaces a level, no line break at the end.
std::string serialize_remotes_file(const std::map<std::string, const Profile*>& profiles);

// The profiles of a file's text, or why it was rejected. Tolerates white space around it,
// unknown keys, a missing "devices", later duplicates of ids and codes, and the array forms of
// the document and of a profile; rejects anything else that is not as written above.
tl::expected<std::map<std::string, Profile>, std::string>
deserialize_remotes_file(std::string_view text);

} // namespace vt::remotes
