// A strict JSON reader for the stores: no byte-order mark, nothing but white space after the
// value, a nesting limit, and duplicate member names refused at the levels a caller names.
#pragma once

#include "runtime/json.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vt::store {

// How deep a store's own file may nest. A stored value holds outside values (at most
// json::kMaxDepth deep) inside the record's own few levels, and the file adds its structure
// around every record; twice the outside limit leaves room for both, so the store always reads
// what it wrote. The limit only stops a file the core did not write.
inline constexpr std::size_t kStoreFileDepth = 2 * json::kMaxDepth;

// A file whose objects are told apart by where they stand rather than by their level labels
// them: the root gets `root`, every other container child(its parent's label, the member name
// it stands under, or none for an array's element). An object with a label other than 0 refuses
// a member name given twice, and the failure names it ("struct Game: duplicate field `id`"); a
// container labelled 0 passes 0 to everything inside it without asking. Any other failure is
// "<the root's name>: not JSON (<reason>)", but the nesting limit's.
struct Labels {
    int root = 0;
    std::function<int(int parent, std::optional<std::string_view> key)> child;
    std::function<std::string_view(int label)> name;
};

struct StrictRules {
    // Containers nested deeper than this make the text unreadable (the outermost one is level 1).
    std::size_t max_depth = 128;
    // Bit d set: objects at nesting level d refuse a member name given twice, as far as
    // `refuse_duplicate` agrees (all names when it is empty). Elsewhere the later value wins.
    std::uint32_t duplicate_levels = 0;
    std::function<bool(std::string_view name)> refuse_duplicate;
    // In place of the levels: the objects that refuse a name given twice, by their labels.
    std::optional<Labels> labels = std::nullopt;
};

tl::expected<Json, std::string> parse_strict(std::string_view text, const StrictRules& rules);

// Compact text of a value; invalid UTF-8 becomes U+FFFD.
void dump_compact(const Json& value, std::string& out);

} // namespace vt::store
