/*
 * Builds the slash-separated record keys under one profile's prefix. The meta key's shape must
 * stay in step with profile_id_of in profiles.cpp, which takes the id back out of it.
 */
#include "profiles/keys.h"

#include <algorithm>

namespace vt::profiles {

// A slash inside an id would add a level to the key, so "a/b" becomes "a_b".
std::string id_key(std::string_view id) {
    std::string out(id);
    std::replace(out.begin(), out.end(), '/', '_');
    return out;
}

std::string profile_prefix(std::string_view profile) {
    return "profiles/" + std::string(profile) + "/";
}

std::string meta_key(std::string_view profile) {
    return profile_prefix(profile) + "meta";
}

std::string library_key(std::string_view profile, std::string_view title) {
    return profile_prefix(profile) + "library/" + id_key(title);
}

std::string saved_key(std::string_view profile, std::string_view title) {
    return profile_prefix(profile) + "saved/" + id_key(title);
}

std::string progress_key(std::string_view profile, std::string_view video) {
    return profile_prefix(profile) + "progress/" + id_key(video);
}

std::string data_key(std::string_view profile, std::string_view name) {
    return profile_prefix(profile) + "data/" + std::string(name);
}

} // namespace vt::profiles
