// Texts kept in large blocks: a part that keeps 20,000 entries' texts makes a hundred allocations
// instead of one or more an entry, and drops them all at once. A text is never moved or freed on
// its own, so the view `keep` gives stays valid until clear (or the arena's end).
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace vt::library {

class TextArena {
  public:
    std::string_view keep(std::string_view text);
    // Bytes kept since the last clear, the texts no longer used included.
    std::size_t kept() const { return kept_; }
    void clear();

  private:
    static constexpr std::size_t block_size = 64 * 1024; // under the allocator's mmap threshold
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* at_ = nullptr;
    std::size_t room_ = 0; // bytes left at at_
    std::size_t kept_ = 0;
};

} // namespace vt::library
