// The changes the kill loop's child makes, one per step, and what the data folder must show
// once step `done` was reported saved (the step after it may or may not have reached the disk).
#pragma once

#include <cstdint>
#include <string>

namespace vt::test::kill {

enum class Kind { LibraryAdd, ProgressSave, AmbientSet, LibraryRemove, AddonInstall, ProfileAdd };

// Step 1, 2, … in turn: every fifth adds a title, the next saves progress on it, then a prefs
// change, a removal of the title added 28 steps before, and an add-on install or a new profile.
inline Kind kind_of(std::int64_t step) {
    switch (step % 5) {
    case 0:
        return Kind::LibraryAdd;
    case 1:
        return Kind::ProgressSave;
    case 2:
        return Kind::AmbientSet;
    case 3:
        return Kind::LibraryRemove;
    default:
        return step % 10 == 4 ? Kind::AddonInstall : Kind::ProfileAdd;
    }
}

// How many steps after its addition a title is removed again.
inline constexpr std::int64_t kRemoveAfter = 28;
// How many add-ons the local peer serves ("/a0/manifest.json" …).
inline constexpr std::int64_t kAddons = 3;

inline std::string title_id(std::int64_t step) {
    return "tt" + std::to_string(step);
}
inline std::string title_name(std::int64_t step) {
    return "Title " + std::to_string(step) + " \xC3\xA9t\xC3\xA9";
}
inline std::string profile_name(std::int64_t step) {
    return "P" + std::to_string(step);
}
inline std::string addon_path(std::int64_t step) {
    return "/a" + std::to_string((step / 10) % kAddons) + "/manifest.json";
}
// The timeout an ambient step stores (a 32-bit integer of its own per step).
inline std::int32_t ambient_minutes(std::int64_t step) {
    return static_cast<std::int32_t>(step % 100000 + 1);
}

} // namespace vt::test::kill
