// The parts of the profile states' cache: each library and progress record's entry and JSON text,
// kept until the record changes, and the state texts put together from them.
#pragma once

#include "library/progress.h"
#include "store/record_store.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vt::library {

// The "library" state from the profile's library and saved records.
class LibraryPart {
  public:
    void clear();
    // A record that changed (or, after clear, every record); a tombstone drops its entry.
    void take(const store::SyncRecord& record);
    void hidden_changed() { dirty_ = true; }
    bool dirty() const { return dirty_; }
    // Puts the text together again, leaving out the hidden titles.
    void rebuild(const std::vector<std::string>& hidden);
    const std::string& text() const { return text_; }

  private:
    struct Title {
        std::int64_t modified = 0;
        std::optional<std::string> id; // nothing: the record gives no entry
        std::string text;              // the entry as the state writes it
    };
    std::unordered_map<std::string, Title> titles_; // by record key
    bool dirty_ = true;
    std::string text_ = "[]";
};

// The "progress" state ({"all": …, "continue": …}) and the finished-series key from the profile's
// progress records. The entries are kept in the list's order, so a change costs a look-up and a
// move, and knowing each title's newest entry spares a set of seen titles per pass.
class ProgressPart {
  public:
    ProgressPart();
    ~ProgressPart();
    void clear();
    // Records that changed; `whole` when they are every record of the profile after clear.
    void take(const std::vector<store::RecordStore::RecordPtr>& records, bool whole);
    void hidden_changed() { dirty_ = true; }
    bool dirty() const { return dirty_; }
    void rebuild(const HiddenMap& hidden);
    const std::string& text() const { return text_; }
    const std::string& finished_key() const { return finished_key_; }

  private:
    struct Entry;
    // The list's order, made total by the record key.
    static bool before(const Entry* a, const Entry* b);
    void drop(const std::string& key);
    Entry* add(const store::SyncRecord& record);
    void place_newest(const std::string& title);

    std::unordered_map<std::string, std::unique_ptr<Entry>> entries_; // by record key
    std::vector<Entry*> order_;                                       // the list's order
    std::unordered_map<std::string, std::vector<Entry*>> titles_;     // by title id
    std::size_t text_bytes_ = 0;                                      // of every entry's text
    bool dirty_ = true;
    std::string text_ = R"({"all":[],"continue":[]})";
    std::string finished_key_;
};

} // namespace vt::library
