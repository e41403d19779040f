// The core's information file ("<core stem>.info") and the check for the system files ("BIOS")
// it lists as required.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vt::retro_player::content {

using CoreInfo = std::unordered_map<std::string, std::string>;

// <info_dir>/<stem of core_path>.info, parsed; empty when missing or unreadable.
CoreInfo read_core_info(std::string_view info_dir, std::string_view core_path);
// key = "value" lines; "#" keys and lines without "=" skipped; the later line of a key wins.
CoreInfo parse_core_info(std::string_view text);

// The required firmware paths (as written) missing from the system folder, in number order.
std::vector<std::string> missing_firmware(const CoreInfo& info, std::string_view system_dir);
// "This game needs its BIOS file (a, b) in <system_dir>."
std::string firmware_message(const std::vector<std::string>& missing, std::string_view system_dir);

} // namespace vt::retro_player::content
