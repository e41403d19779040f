// Pairing: "hello", with which every phone opens, and "pair", which carries the typed code; the
// welcome of a recognised phone; wrong-code counting and the lock-out. Times come from the
// toolkit's clock (async::now), so tests move them with a ManualClock.
#pragma once

#include "companion/hub.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vt::companion {

inline constexpr std::string_view kWrongCode = "That code isn't right.";
inline constexpr std::string_view kTooManyWrong = "Too many wrong codes.";
inline constexpr std::string_view kLockedOut = "Too many wrong codes. Try again in a few minutes.";
inline constexpr std::string_view kExpired = "The code expired. Connect again for a new one.";

// The phone's name: its first 60 Unicode scalar values, "Phone" when the value is no text.
std::string phone_name(const Json& value);

// How long a shown code may be typed.
inline constexpr auto kCodeLife = std::chrono::seconds(120);

// A hello with a paired phone's token welcomes it. Any other first asks may_wait whether the
// connection may wait for a code: false refuses it (nothing shown; the caller closes it).
enum class Hello { welcomed, waiting, refused };
// `paired` runs once the connection counts as paired, before its welcome goes out, so that
// its deadlines end before the phone can act on the welcome.
Hello handle_hello(CompanionHub& hub, std::uint64_t n, const Json& message,
                   const std::function<bool()>& may_wait, const std::function<void()>& paired);
// False: the session ends (after the refusal has been sent).
bool handle_pair(CompanionHub& hub, std::uint64_t n, const Json& message,
                 const std::function<void()>& paired);
void send_welcome(CompanionHub& hub, std::uint64_t n);

// Sets connection n's device, when the connection is still there.
void mark_paired(CompanionHub& hub, std::uint64_t n, const std::string& device);

} // namespace vt::companion
