/*
 * Merges lists in rounds by position, skipping ids already taken, until the limit is reached or a
 * round finds every list exhausted.
 */
#include "catalog/interleave.h"

#include <set>
#include <string>

namespace vt::catalog {

std::vector<media::MetaPreview>
interleave(const std::vector<std::vector<media::MetaPreview>>& lists, std::size_t limit) {
    std::vector<media::MetaPreview> out;
    std::set<std::string> taken;
    for (std::size_t position = 0; out.size() < limit; ++position) {
        bool any = false;
        for (const auto& list : lists) {
            if (position >= list.size()) continue;
            any = true;
            const auto& item = list[position];
            // A repeated id uses up its list's turn; that list offers its next item only in the
            // following round.
            if (!taken.insert(item.id).second) continue;
            out.push_back(item);
            if (out.size() == limit) return out;
        }
        if (!any) break;
    }
    return out;
}

} // namespace vt::catalog
