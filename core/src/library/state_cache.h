// The parts of the profile states' cache: each library and progress record's entry and JSON text,
// kept until the record changes, and the state texts put together from them.
#pragma once

#include "dispatch/bridge.h"
#include "library/progress.h"
#include "library/state_message.h"
#include "library/text_arena.h"
#include "store/record_store.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vt::library {

// The "library" state from the profile's library and saved records.
class LibraryPart {
  public:
    LibraryPart();
    void clear();
    // A record that changed (or, after clear, every record); a tombstone drops its entry.
    void take(const store::SyncRecord& record);
    void hidden_changed() { dirty_ = true; }
    bool dirty() const { return dirty_; }
    // Puts the message together again, leaving out the hidden titles.
    void rebuild(const std::vector<std::string>& hidden);
    // The whole "library" event; empty before the first rebuild.
    bridge::SharedText message() const { return message_.shared(); }

  private:
    struct Title {
        std::int64_t modified = 0;
        std::optional<std::string> id; // nothing: the record gives no entry
        std::string text;              // the entry as the state writes it
        std::uint64_t serial = 0;      // new with every text
        int* sharing = nullptr;        // how many entries have this id (library and saved)
    };
    // An entry's place in the order, with what a pass reads of it: the walk over 50,000 of them
    // reads the order's nodes alone, not the titles they stand for.
    struct Placed {
        std::int64_t modified = 0;
        const std::string* key = nullptr; // the record's, in titles_
        std::uint64_t serial = 0;
        std::size_t size = 0;       // of the text
        const char* text = nullptr; // the title's
        const std::string* id = nullptr;
        const int* sharing = nullptr;
    };
    // The library's order: newest first, then by record key.
    struct Before {
        bool operator()(const Placed& a, const Placed& b) const;
    };
    std::unordered_map<std::string, Title> titles_; // by record key
    std::set<Placed, Before> order_;                // the entries of titles_ that have an id
    std::unordered_map<std::string, int> ids_;      // entries by id
    std::size_t shared_ = 0;                        // ids of more than one entry
    std::uint64_t serials_ = 0;
    bool dirty_ = true;
    StateMessage message_;
    std::vector<std::vector<Piece>> arrays_; // the message's pieces, kept from pass to pass
    std::string scratch_;                    // an entry's text as it is written
};

// The "progress" state ({"all": …, "continue": …}) and the finished-series key from the profile's
// progress records. The entries are kept in the list's order, so a change costs a look-up and a
// move, and knowing each title's newest entry spares a set of seen titles per pass. Each place in
// the list says whether its entry is in the row and whether it is a finished series, so that a
// pass reads only the entries of the titles that changed.
//
// The entries live in blocks the part owns, their texts (the record's key, the ids, the entry's
// JSON text) in its arena: a take of 20,000 records makes a few dozen allocations, and dropping
// the part frees blocks, not entries. A replaced entry's place is reused; its texts stay in the
// arena until the texts no longer used outweigh the others, when the live ones are copied anew.
class ProgressPart {
  public:
    ProgressPart();
    ~ProgressPart();
    void clear();
    // Records that changed; `whole` when they are every record of the profile after clear.
    void take(const std::vector<store::RecordStore::RecordPtr>& records, bool whole);
    void hidden_changed() { dirty_ = all_titles_ = true; }
    bool dirty() const { return dirty_; }
    void rebuild(const HiddenMap& hidden);
    // The whole "progress" event; empty before the first rebuild.
    bridge::SharedText message() const { return message_.shared(); }
    const std::string& finished_key() const { return finished_key_; }

  private:
    struct Entry;
    // A pass that writes the message reads the slots alone, not the entries they stand for.
    struct Slot {
        Entry* entry;
        std::uint64_t serial; // the entry's
        std::size_t size;     // of the entry's text
        const char* text;     // the entry's
        bool row = false;     // in the continue-watching row
        bool finished = false;
    };
    // The list's order, made total by the record key.
    static bool before(const Entry* a, const Entry* b);
    std::vector<Slot>::iterator slot_of(const Entry* entry);
    // The record's entry, or null when it gives none.
    Entry* make_entry(const store::SyncRecord& record);
    void reserve_entries(std::size_t count);
    void release(Entry* entry);
    void replace(const store::SyncRecord& record);
    void place_newest(std::string_view title);
    void mark(Slot& slot, const HiddenMap& hidden) const;
    void compact();
    void index();

    std::vector<std::unique_ptr<Entry[]>> blocks_;
    std::vector<Entry*> free_; // places in blocks_ not in use
    TextArena texts_;
    std::size_t live_bytes_ = 0; // of the texts of the entries in use

    // By record key; the views are the entries' own, in texts_.
    std::unordered_map<std::string_view, Entry*> entries_;
    std::vector<Slot> order_;                                          // the list's order
    std::unordered_map<std::string_view, std::vector<Entry*>> titles_; // by title id
    std::unordered_set<std::string> touched_; // titles changed since the last rebuild
    bool all_titles_ = true;                  // every slot's marks are to be made again
    std::uint64_t serials_ = 0;
    bool dirty_ = true;
    StateMessage message_;
    std::vector<std::vector<Piece>> arrays_; // the message's pieces, kept from pass to pass
    std::string finished_key_;
    std::string scratch_; // an entry's text as it is written
};

} // namespace vt::library
