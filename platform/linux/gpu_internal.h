// Shared by the sysfs and VA-API halves of the Linux graphics adapter.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vt::platform::detail {

// The primary card's folder under the DRM class folder ("card0", …), if any.
std::optional<std::filesystem::path> primary_card(const std::filesystem::path& drm_class_dir);

// The render node of a card (/dev/dri/renderD128, …), if it has one.
std::optional<std::filesystem::path> render_node(const std::filesystem::path& card_dir);

// Whether VA-API on that render node offers AV1 profile 0 decoding; false when libva is missing.
bool vaapi_decodes_av1(const std::filesystem::path& render_node);

} // namespace vt::platform::detail
