// A strict JSON reader for the stores: no byte-order mark, nothing but white space after the
// value, a nesting limit, and duplicate member names refused at the levels a caller names.
#pragma once

#include "runtime/json.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vt::store {

// How deep a store's own file may nest. A stored value holds outside values (at most
// json::kMaxDepth deep) inside the record's own few levels, and the file adds its structure
// around every record; twice the outside limit leaves room for both, so the store always reads
// what it wrote. The limit only stops a file the core did not write.
inline constexpr std::size_t kStoreFileDepth = 2 * json::kMaxDepth;

struct StrictRules {
    // Containers nested deeper than this make the text unreadable (the outermost one is level 1).
    std::size_t max_depth = 128;
    // Bit d set: objects at nesting level d refuse a member name given twice, as far as
    // `refuse_duplicate` agrees (all names when it is empty). Elsewhere the later value wins.
    std::uint32_t duplicate_levels = 0;
    std::function<bool(std::string_view name)> refuse_duplicate;
};

tl::expected<Json, std::string> parse_strict(std::string_view text, const StrictRules& rules);

// Compact text of a value; invalid UTF-8 becomes U+FFFD.
void dump_compact(const Json& value, std::string& out);

} // namespace vt::store
