/*
 * Registers the phone service with a new multicast DNS responder, giving null at the first step
 * that fails.
 */
#include "companion/advertise.h"

#include "companion/network.h"
#include "mdns/responder.h"

namespace vt::companion {

std::shared_ptr<mdns::Responder> advertise(std::uint16_t port) {
    // The address comes first, so a machine without one never creates a responder.
    const auto address = lan_address();
    if (!address) return nullptr;
    std::shared_ptr<mdns::Responder> responder = mdns::Responder::create();
    if (!responder) return nullptr;
    const std::string name = computer_name();
    mdns::Service service{"_vantrel._tcp.local.",
                          "Vantrel on " + name,
                          "vantrel-" + host_label(name) + ".local.",
                          *address,
                          port,
                          {{"app", "desktop"}, {"version", "1"}}};
    // On a refused description the responder is dropped here instead of being returned without a
    // service.
    if (!responder->add(std::move(service))) return nullptr;
    return responder;
}

} // namespace vt::companion
