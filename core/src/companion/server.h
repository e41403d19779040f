// The phone service: the listener on IPv4 only, one session and one writer task per phone, both
// on the connection's strand. Before pairing only "hello" and "pair" act. A connection has 10 s
// from its accept to finish the handshake and say hello; at most 2 from one address and 32 in
// all are at that stage: a new one closes its address's oldest, or past 32 the oldest of the
// address holding the most, so a churn from one host never pushes out another's phone. A hello
// that names a paired phone's token is always let in; any other makes the connection wait for
// its code, at most 8 connections and 2 from one address at once, each closed when the code's
// 120 s are over. A message may be 1 MiB at most.
#pragma once

#include "companion/hub.h"

namespace vt::companion {

inline constexpr int kMaxUnpaired = 8;
inline constexpr int kMaxUnpairedPerAddress = 2;
inline constexpr std::size_t kMaxGreeting = 32;
inline constexpr std::size_t kMaxGreetingPerAddress = 2;
inline constexpr std::size_t kMaxMessage = 1u << 20;
inline constexpr auto kHandshakeTime = std::chrono::seconds(10);

} // namespace vt::companion
