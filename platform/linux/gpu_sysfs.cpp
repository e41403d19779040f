/*
 * Finds the machine's main graphics card through sysfs and derives two answers from it: a short
 * text naming the adapter, and whether its render node decodes AV1. Both start from primary_card;
 * adapter_name_in then reads the card's device files, while SystemGpu hands the render node to the
 * VA-API check. Files that are missing or unreadable give empty strings or no value, not an error.
 * Nothing is cached, so each question reads the folders again.
 */
#include "gpu_internal.h"
#include "platform/gpu.h"

#include "base/text.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <vector>

namespace vt::platform {
namespace fs = std::filesystem;
namespace {

const fs::path drm_class_dir = "/sys/class/drm";

std::string first_line(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
    return line;
}

// "cardN" gives N; connectors ("card0-HDMI-A-1") and anything else give nothing.
std::optional<int> card_number(const std::string& name) {
    if (name.size() <= 4 || name.compare(0, 4, "card") != 0) return std::nullopt;
    int n = 0;
    const char* end = name.data() + name.size();
    auto [p, ec] = std::from_chars(name.data() + 4, end, n);
    if (ec != std::errc() || p != end) return std::nullopt;
    return n;
}

// The '=' must follow the key directly, so a longer key with the same beginning does not match:
// for DRIVER, the line "DRIVER=i915" gives "i915".
std::string uevent_value(const fs::path& uevent, std::string_view key) {
    std::ifstream in(uevent);
    for (std::string line; std::getline(in, line);)
        if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 &&
            line[key.size()] == '=')
            return line.substr(key.size() + 1);
    return {};
}

// "0x8086" → "8086".
std::string hex_id(const fs::path& file) {
    std::string id = first_line(file);
    if (id.size() > 2 && id[0] == '0' && (id[1] == 'x' || id[1] == 'X')) id.erase(0, 2);
    text::ascii_lower_in_place(id);
    return id;
}

class SystemGpu final : public Gpu {
  public:
    std::string adapter_name() override { return adapter_name_in(drm_class_dir); }

    bool decodes_av1() override {
        // Used when no card is found or the card lists no render node.
        fs::path node = "/dev/dri/renderD128";
        if (auto card = detail::primary_card(drm_class_dir))
            if (auto own = detail::render_node(*card)) node = *own;
        return detail::vaapi_decodes_av1(node);
    }
};

} // namespace

namespace detail {

std::optional<fs::path> primary_card(const fs::path& drm_class_dir) {
    std::vector<std::pair<int, fs::path>> cards;
    std::error_code ec;
    // The error_code forms keep a missing folder from throwing; the loop then ends with the cards
    // found so far.
    for (fs::directory_iterator it(drm_class_dir, ec), end; !ec && it != end; it.increment(ec))
        if (auto n = card_number(it->path().filename().string()))
            cards.emplace_back(*n, it->path());
    if (cards.empty()) return std::nullopt;
    // Sorted by number, not as text, so card2 comes before card10. The card the firmware booted on
    // wins, else the lowest number.
    std::sort(cards.begin(), cards.end());
    for (const auto& [n, dir] : cards)
        if (first_line(dir / "device" / "boot_vga") == "1") return dir;
    return cards.front().second;
}

std::optional<fs::path> render_node(const fs::path& card_dir) {
    std::error_code ec;
    std::vector<std::string> names;
    for (fs::directory_iterator it(card_dir / "device" / "drm", ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.rfind("renderD", 0) == 0) names.push_back(std::move(name));
    }
    if (names.empty()) return std::nullopt;
    std::sort(names.begin(), names.end());
    return fs::path("/dev/dri") / names.front();
}

} // namespace detail

std::string adapter_name_in(const fs::path& drm_class_dir) {
    auto card = detail::primary_card(drm_class_dir);
    if (!card) return {};
    const fs::path device = *card / "device";
    std::string driver = uevent_value(device / "uevent", "DRIVER");
    std::string vendor = hex_id(device / "vendor");
    std::string model = hex_id(device / "device");
    // Half a pair of ids is dropped. Driver i915 with ids 8086 and 46a6 gives "i915 8086:46a6";
    // without a driver the ids stand alone, and without either the folder's name, such as "card0",
    // is the answer.
    std::string ids = vendor.empty() || model.empty() ? std::string() : vendor + ":" + model;
    if (driver.empty()) return ids.empty() ? card->filename().string() : ids;
    return ids.empty() ? driver : driver + " " + ids;
}

std::shared_ptr<Gpu> system_gpu() {
    return std::make_shared<SystemGpu>();
}

} // namespace vt::platform
