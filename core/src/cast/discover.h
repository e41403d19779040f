// Finding the Cast receivers on the local network for the interface's device picker, and the
// media type a receiver is told for a URL.
#pragma once

#include "runtime/json.h"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace vt::cast {

inline constexpr char kCastType[] = "_googlecast._tcp.local.";

// Browses multicast DNS for the Cast service for as long as given and answers one
// {"id","name","model","address"} a receiver, in the order they were resolved: "id" is the TXT
// "id" (else the service's full name), "name" the TXT "fn" (else "Chromecast"), "model" the TXT
// "md" (else ""), "address" the first IPv4 address and the port ("10.0.0.5:8009"), else an IPv6
// one in brackets ("[fd00::5]:8009"). A receiver with no address, or with an id already listed,
// is left out; a TXT value that isn't UTF-8 reads as "". Empty when the browse can't start.
// on_device, when given, sees each receiver as it is listed (the benchmark's clock).
Json discover(std::chrono::nanoseconds browse,
              const std::function<void(const Json& device)>& on_device = {});

// "application/x-mpegURL", "video/x-matroska", "video/webm", "application/dash+xml" or
// "video/mp4", by the URL's ending before its first "?" or "#", in any case.
std::string content_type_for_url(std::string_view url);

} // namespace vt::cast
