#include "remotes/devices.h"

#include "runtime/text.h"

#include <fmt/format.h>

#include <algorithm>

namespace vt::remotes {
namespace {

// Every built-in kind has the power button do nothing: on these remotes it powers the TV.
constexpr Override kPowerDoesNothing[] = {{"consumer:0030", "none"}};

constexpr KnownRemote kShield{"NVIDIA SHIELD Remote", kPowerDoesNothing};
constexpr KnownRemote kGoogleTv{"Google TV Remote", kPowerDoesNothing};
constexpr KnownRemote kFireTv{"Amazon Fire TV Remote", kPowerDoesNothing};
constexpr KnownRemote kAndroidTv{"Android TV Remote", kPowerDoesNothing};

constexpr std::string_view kRemoteWords[] = {
    "remote", " tv", "tv ", "air mouse", "airmouse", "media center", "mce", "ir receiver", "rc "};
// Plain substrings, so "pen" also matches inside "open" and "buds" inside "earbuds".
constexpr std::string_view kOtherDeviceWords[] = {
    "keyboard",  "mouse",     "trackpad",  "touchpad", "headset", "headphone",  "hands-free",
    "handsfree", "earbud",    "buds",      "airpods",  "speaker", "controller", "gamepad",
    "xbox",      "dualsense", "dualshock", "joy-con",  "pen"};

template <std::size_t N>
bool contains_any(std::string_view text, const std::string_view (&words)[N]) {
    for (auto word : words)
        if (text.find(word) != std::string_view::npos) return true;
    return false;
}

bool has(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

// The name lower-cased: a short ASCII name (nearly every device's) in a buffer of its own, any
// other by text::lower. The rules run on every button press, and a copy on the heap each time
// was a tenth of the press.
class Lowered {
  public:
    explicit Lowered(std::string_view name) {
        const bool ascii = std::all_of(name.begin(), name.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (ascii && name.size() <= sizeof small_) {
            std::transform(name.begin(), name.end(), small_,
                           [](char c) { return text::ascii_lower(c); });
            text_ = std::string_view(small_, name.size());
        } else {
            large_ = text::lower(name);
            text_ = large_;
        }
    }
    Lowered(const Lowered&) = delete;
    Lowered& operator=(const Lowered&) = delete;
    std::string_view text() const { return text_; }

  private:
    char small_[64];
    std::string large_;
    std::string_view text_;
};

} // namespace

std::string device_key(Bus bus, std::uint16_t vendor, std::uint16_t product,
                       std::string_view name) {
    return fmt::format("{}:{:04x}:{:04x}:{}", bus == Bus::Usb ? "usb" : "bluetooth", vendor,
                       product, text::lower(text::trim(name)));
}

const KnownRemote* known_remote_for_device(std::uint16_t vendor, std::string_view name) {
    const Lowered lowered(name);
    const std::string_view n = lowered.text();
    if (vendor == 0x0955 || has(n, "shield")) return &kShield;
    if (vendor == 0x18D1 || has(n, "chromecast") || has(n, "google tv")) return &kGoogleTv;
    if (vendor == 0x1949 || has(n, "fire tv") || has(n, "amazon")) return &kFireTv;
    if (has(n, "android tv") || n.starts_with("g20") || n.starts_with("g10")) return &kAndroidTv;
    return nullptr;
}

bool name_suggests_remote(std::string_view name) {
    return contains_any(Lowered(name).text(), kRemoteWords);
}

bool name_is_other_device(std::string_view name) {
    return contains_any(Lowered(name).text(), kOtherDeviceWords);
}

bool is_remote(const LiveDevice& device, const Profile* profile) {
    if (profile && profile->remote) return *profile->remote;
    if (known_remote_for_device(device.vendor, device.name)) return true;
    if (name_suggests_remote(device.name)) return true;
    if (name_is_other_device(device.name)) return false;
    if (device.remote_hint) return true;
    return !device.usb;
}

} // namespace vt::remotes
