// Record keys of a profile's records. Title and video ids have every "/" written as "_";
// profile ids go in unchanged.
#pragma once

#include <string>
#include <string_view>

namespace vt::profiles {

std::string id_key(std::string_view id);
std::string profile_prefix(std::string_view profile); // "profiles/{p}/"
std::string meta_key(std::string_view profile);
std::string library_key(std::string_view profile, std::string_view title);
std::string saved_key(std::string_view profile, std::string_view title);
std::string progress_key(std::string_view profile, std::string_view video);
std::string data_key(std::string_view profile, std::string_view name);

} // namespace vt::profiles
