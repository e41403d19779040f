// Web sites the core only names to the user (where to make a key) and never reaches: their base
// address, overridable like a service's by VANTREL_ENDPOINT_<NAME>.
#pragma once

#include <string>
#include <string_view>

namespace vt::endpoints {

// The override VANTREL_ENDPOINT_<name> when it is set to an http or https address, else
// default_address; without a trailing "/".
std::string site_address(std::string_view name, std::string_view default_address);

} // namespace vt::endpoints
