// The phone service: the listener on IPv4 only, one session and one writer task per phone, both
// on the connection's strand. Before pairing only "hello" and "pair" act; the handshake has
// 10 s; at most 8 connections that have not paired; a message may be 1 MiB at most.
#pragma once

#include "companion/hub.h"

namespace vt::companion {

inline constexpr int kMaxUnpaired = 8;
inline constexpr std::size_t kMaxMessage = 1u << 20;
inline constexpr auto kHandshakeTime = std::chrono::seconds(10);

} // namespace vt::companion
