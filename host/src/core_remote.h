// The core's four remote-control exports, bound from the core library beside the program before
// the interface starts. A missing library or export leaves that function unbound.
#pragma once

#include <cstdint>
#include <string>

namespace vt::host {

struct CoreRemote {
    void (*start)() = nullptr;
    std::uint16_t (*input)(const void* record, std::uint32_t size) = nullptr;
    void (*device_change)(const char* description, std::int32_t arrived) = nullptr;
    bool (*appcommand)(std::int32_t command) = nullptr;

    // Loads the library (never unloaded: the interface binds the same module later) and binds
    // what it exports. `error` tells why nothing was bound.
    static CoreRemote bind(const std::string& library_path, std::string* error = nullptr);
};

} // namespace vt::host
