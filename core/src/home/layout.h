// The home layout step: the user's order, names and hidden rows applied to the candidate rows.
#pragma once

#include "home/rows.h"

#include <string>
#include <string_view>
#include <vector>

namespace vt::home {

struct LayoutRow {
    CatalogRef ref;
    std::string title;
    bool hidden = false;
};

// The candidates in layout order ("order" first, the rest in their incoming order; stable),
// each with its title ("names", trimmed, else the default title) and hidden flag. Drops nothing.
std::vector<LayoutRow> apply_home_layout(const Json& layout, std::vector<CatalogRef> candidates);

// "<name, else the capitalised id> · <Movies | Series | capitalised type>".
std::string default_row_title(const CatalogRef& ref);

// The first character upper-cased (Unicode full mapping, so it may grow); the rest unchanged.
std::string capitalize_first(std::string_view text);

} // namespace vt::home
