// A large state event's message kept between passes and changed where its pieces changed, so that
// a pass after one saved record moves a few bytes, or the bytes after that record, and not the
// whole text three times over.
#pragma once

#include "dispatch/bridge.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vt::library {

// One element of an array in a message: a kept JSON text. A text that changes gets a new serial,
// so equal serials mean equal bytes. The text is read only while the piece is being written.
struct Piece {
    std::uint64_t serial = 0;
    std::size_t size = 0;
    const char* text = nullptr; // its `size` bytes

    std::string_view view() const { return {text, size}; }
};

// The message is the event's head, then literal 0, array 0, literal 1, …, the last literal, each
// array its pieces joined by commas. The published text is shared with the bridge and never
// changed while the bridge holds it: a pass edits the other buffer, which first takes in the
// edits of the pass before (or a copy, when they were too many). Not thread-safe: the owner
// serialises its passes.
class StateMessage {
  public:
    // One literal more than there are arrays; the last one closes the event too.
    StateMessage(std::string_view name, std::vector<std::string> literals);
    ~StateMessage();
    StateMessage(const StateMessage&) = delete;
    StateMessage& operator=(const StateMessage&) = delete;

    // Brings the message to these arrays, moving only the bytes that changed.
    void update(const std::vector<std::vector<Piece>>& arrays);
    // The whole event; empty before the first update.
    bridge::SharedText shared() const { return current_; }

  private:
    struct Placed {
        std::uint64_t serial;
        std::size_t size;
    };
    // Which pieces of one array changed: shown [first, old_end) became [first, new_end).
    struct Diff {
        std::size_t first = 0, old_end = 0, new_end = 0;
    };
    // A change of the text: [at, end) becomes before, the bytes that were at [from, to) (inside
    // [at, end)), then after.
    struct Edit {
        std::size_t at = 0, end = 0;
        std::string before;
        std::size_t from = 0, to = 0;
        std::string after;
    };

    void write_whole(const std::vector<std::vector<Piece>>& arrays);
    std::size_t array_start(std::size_t array) const;
    Edit edit_of(std::size_t array, const Diff& diff, const std::vector<Piece>& now) const;
    void apply(const Edit& edit);
    std::string& start();
    bool spare_free() const;
    static void splice(std::string& text, const Edit& edit);

    std::string head_;
    std::vector<std::string> literals_;
    std::vector<std::vector<Placed>> shown_; // the pieces of each array in the published text
    std::vector<std::size_t> bytes_;         // the length of each array's joined text
    std::shared_ptr<std::string> current_;   // published; read-only from then on
    std::shared_ptr<std::string> spare_;     // the one before, edited once the bridge lets go
    std::shared_ptr<std::string> writing_;   // during an update that changed something
    std::vector<Edit> log_;                  // turns spare_ into current_, while log_complete_
    bool log_complete_ = false;
    std::size_t log_cost_ = 0; // bytes that replaying log_ writes
};

} // namespace vt::library
