// Header (or form field) name → value pairs, in the order given.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vt {

using Header = std::pair<std::string, std::string>;
using Headers = std::vector<Header>;

} // namespace vt
