#pragma once
// Keeps a bench's core on this machine: every VANTREL_ENDPOINT_<NAME> that the bench has not
// pointed at a loopback fake of its own goes to a closed loopback port, so nothing it times
// waits on an outside host (the default add-on's manifest, the update check). Call it before
// the core starts.
#include "http/endpoints.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace vt::bench {

inline void keep_endpoints_local() {
    for (const auto& entry : endpoints::table()) {
        const std::string variable = "VANTREL_ENDPOINT_" + std::string(entry.name);
        const char* set = std::getenv(variable.c_str());
        const std::string_view address = set ? set : "";
        if (address.starts_with("http://127.0.0.1:") || address.starts_with("https://127.0.0.1:"))
            continue;
        ::setenv(variable.c_str(), "http://127.0.0.1:1", 1);
    }
}

} // namespace vt::bench
