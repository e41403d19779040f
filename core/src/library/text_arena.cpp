/*
 * Copies each text to the end of the newest block and returns a view of the copy; a text that
 * doesn't fit starts a new block, leaving the old one's remaining bytes unused.
 */
#include "library/text_arena.h"

#include <algorithm>
#include <cstring>

namespace vt::library {

std::string_view TextArena::keep(std::string_view text) {
    if (text.empty()) return {};
    if (text.size() > room_) {
        // A text longer than block_size gets a block of exactly its own size.
        const std::size_t size = std::max(block_size, text.size());
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
        at_ = blocks_.back().get();
        room_ = size;
    }
    std::memcpy(at_, text.data(), text.size());
    const std::string_view kept(at_, text.size());
    at_ += text.size();
    room_ -= text.size();
    kept_ += text.size();
    return kept;
}

void TextArena::clear() {
    blocks_.clear();
    at_ = nullptr;
    room_ = 0;
    kept_ = 0;
}

} // namespace vt::library
