// The phone service on the local network: "_vantrel._tcp.local." registered with a multicast DNS
// responder while the service runs.
#pragma once

#include <cstdint>
#include <memory>

namespace vt::mdns {
class Responder;
}

namespace vt::companion {

// The service as advertised for a phone service listening on port: instance "Vantrel on " and
// the computer name, host "vantrel-" + its label + ".local.", the LAN address only, TXT
// "app=desktop" then "version=1". Nothing when there is no responder, no LAN address or the
// description is refused: every failure is silent, phones can still be given the address.
std::shared_ptr<mdns::Responder> advertise(std::uint16_t port);

} // namespace vt::companion
