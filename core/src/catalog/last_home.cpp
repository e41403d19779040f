/*
 * Stores rows in a JSON object together with the profile and kids flag they were built for, and
 * hands them back only to a caller naming the same two. A file that is missing, malformed or
 * tagged otherwise gives nothing, so the caller needs no error path.
 */
#include "catalog/last_home.h"

#include "store/save.h"

namespace vt::last_home {
namespace {

// A cache: losing it to a crash costs one start without it, so its saves skip the syncs.
constexpr save::Variant kLastHomeVariant{save::TempName::JsonTmp, true, false};

} // namespace

std::optional<Json> load(const std::filesystem::path& file, std::string_view profile_id,
                         bool kids) {
    auto text = save::read_file(file);
    if (!text) return std::nullopt;
    auto parsed = json::parse_outside(*text);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    Json& value = *parsed;
    const auto profile = value.find("profile");
    const auto kids_flag = value.find("kids");
    const auto rows = value.find("rows");
    // Each end() test must come before the read of its member, since an end iterator may not be
    // dereferenced.
    if (profile == value.end() || !profile->is_string() || *profile != profile_id ||
        kids_flag == value.end() || *kids_flag != kids || rows == value.end() || !rows->is_array())
        return std::nullopt;
    return std::move(*rows);
}

void save(const std::filesystem::path& file, std::string_view profile_id, bool kids,
          const Json& rows) {
    const Json value = {{"profile", profile_id}, {"kids", kids}, {"rows", rows}};
    save::write_file(file, json::dump(value), kLastHomeVariant);
}

} // namespace vt::last_home
