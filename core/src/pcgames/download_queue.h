// The install queue's entries as "state.json" keeps them. Read freely; changed only through
// `edit`, which counts the change, so a build of the state text makes again only the entries
// changed since it last looked instead of comparing every entry with a copy of itself.
//
// Take the door under the state lock, in the holding that makes the change: a reference kept
// across a release would let a later change go uncounted.
#pragma once

#include "pcgames/records.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace vt::pcgames {

class DownloadQueue {
  public:
    DownloadQueue() = default;
    explicit DownloadQueue(std::vector<Download> entries) : entries_(std::move(entries)) {}
    // A copy starts its own count; an assignment is a change of the whole list to whoever looked
    // at the target before, and so is a move to its source.
    DownloadQueue(const DownloadQueue& other) : entries_(other.entries_) {}
    DownloadQueue(DownloadQueue&& other) noexcept : entries_(std::move(other.entries_)) {
        other.edit();
    }
    DownloadQueue& operator=(const DownloadQueue& other) {
        if (this != &other) edit() = other.entries_;
        return *this;
    }
    DownloadQueue& operator=(DownloadQueue&& other) noexcept {
        if (this == &other) return *this;
        edit() = std::move(other.entries_);
        other.edit();
        return *this;
    }

    const std::vector<Download>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    const Download& operator[](std::size_t i) const { return entries_[i]; }
    const Download& at(std::size_t i) const { return entries_.at(i); }
    const Download& front() const { return entries_.front(); }
    const Download& back() const { return entries_.back(); }

    // The whole list to change: entries added, removed, moved or rewritten.
    std::vector<Download>& edit() noexcept {
        whole_ = ++changes_;
        stamps_.clear();
        return entries_;
    }
    // Entry i to change in place.
    Download& edit(std::size_t i) {
        auto& entry = entries_.at(i);
        // Only the whole list's door changes the size, and it forgets every stamp.
        if (stamps_.size() < entries_.size()) stamps_.resize(entries_.size());
        stamps_[i] = ++changes_;
        return entry;
    }

    // Rises with every edit.
    std::uint64_t changes() const { return changes_; }
    // Whether the list as a whole may have changed since changes() was `seen`.
    bool listed_since(std::uint64_t seen) const { return whole_ > seen; }
    // Whether entry i may have changed since changes() was `seen`.
    bool changed_since(std::size_t i, std::uint64_t seen) const {
        return whole_ > seen || (i < stamps_.size() && stamps_[i] > seen);
    }

    bool operator==(const DownloadQueue& other) const { return entries_ == other.entries_; }

  private:
    std::vector<Download> entries_;
    std::uint64_t changes_ = 1;
    std::uint64_t whole_ = 1;           // changes_ at the whole list's last edit
    std::vector<std::uint64_t> stamps_; // changes_ at each entry's last edit of its own
};

} // namespace vt::pcgames
