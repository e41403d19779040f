// The record store: one JSON value per text key, kept in memory and saved whole to
// "records.json" after every change. Records carry their time of last change and a deletion
// mark (deleted records stay as tombstones), and the store remembers the keys changed locally
// and not yet confirmed by the account sync (the dirty set).
#pragma once

#include "store/save.h"
#include "store/strict_json.h"

#include <tl/expected.hpp>

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vt::async {
class Watch;
class Notify;
} // namespace vt::async

namespace vt::store {

struct SyncRecord {
    std::string key;
    std::optional<Json> value; // absent on a tombstone, and on a record stored without one
    std::int64_t modified = 0; // ms since 1970; strictly increasing for one key
    bool deleted = false;
};

// The content of "records.json".
struct StoreFile {
    std::vector<SyncRecord> records;
    std::vector<std::string> dirty;
};

// The reader and the writer of the file format (compact JSON; records and dirty keys in key order).
tl::expected<StoreFile, std::string> read_store_file(std::string_view bytes);
std::string write_store_file(const StoreFile& file);

using Clock = std::function<std::int64_t()>; // ms since 1970

struct RecordStore {
    using RecordPtr = std::shared_ptr<const SyncRecord>;
    // Records are immutable once stored, so a save copies pointers, never values, and a reader
    // that kept a record's pointer knows the record unchanged while the store holds that pointer.
    struct Content {
        // In key order: the records under a prefix are one range, and the key order is the index
        // that finds the profiles without a step per library or progress record.
        std::map<std::string, RecordPtr, std::less<>> records;
        // In key order too: a save walks it beside the records, with no copy and no sort.
        std::set<std::string, std::less<>> dirty;
        std::uint64_t applied = 0;      // changes applied since the store was opened
        std::deque<std::string> recent; // keys of the last changes applied, oldest first
        std::uint64_t revision = 0;     // +1 per change of the records or the dirty set
    };
    // How many changed keys `recent` keeps; a reader further behind rereads its prefixes whole.
    // An import of tens of thousands of titles (two changes each) must not put every pass of the
    // background task that far behind, or each would read the whole library again.
    static constexpr std::size_t recent_limit = 65536;

    RecordStore(std::filesystem::path path, Content content, bool unreadable, Clock clock);
    ~RecordStore(); // finishes the pending save
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    // The file part, used by the writer thread.
    const std::filesystem::path path;
    std::atomic<std::uint64_t> generation{0}; // bumped by every save request, outside every lock
    std::mutex file_lock;                     // taken by the writer only, never with content_lock
    bool set_aside_pending; // guarded by file_lock: an unreadable file is still in place
    // The content revision the file was last written with: a save of the same content writes
    // nothing (after a failed write the next save writes). Touched by the writer thread only.
    std::optional<std::uint64_t> written_revision;
    // Each record's text in the last file text made, in key order, with the record it was made
    // from: a save makes the texts of the records changed since, not of all of them. Touched by
    // the writer thread only.
    struct WrittenText {
        RecordPtr record;
        std::string text;
        std::size_t key_size = 0; // of the key's text, quotes included, which follows {"key":
    };
    std::vector<WrittenText> written_texts;

    // Both are set for the store's whole life; include "async.h" to wait on them.
    const std::shared_ptr<async::Watch>
        changes; // +1 per put batch; the background task waits on it
    const std::shared_ptr<async::Notify> sync_wake; // wakes the account sync after a put
    const Clock clock;

    std::mutex content_lock; // held only to read, change or copy `content`; never across I/O
    Content content;         // guarded by content_lock

    std::unique_ptr<save::Writer> writer; // the store's one writer thread
};

using Change = std::pair<std::string, std::optional<Json>>; // no value: delete

// Reads the store at path (or its temporary file when path is missing); never fails.
std::shared_ptr<RecordStore> open(std::filesystem::path path, Clock clock = {});

std::optional<Json> get(RecordStore& store, const std::string& key);
void put(RecordStore& store, std::string key, std::optional<Json> value);
void put_str(RecordStore& store, std::string_view key, std::optional<Json> value);
// Reads the key's value, lets change compute the new one and puts it, all under the store's
// lock, so concurrent read-modify-write callers never lose each other's changes.
void update(RecordStore& store, const std::string& key,
            const std::function<std::optional<Json>(std::optional<Json>)>& change);
// The same for a change that spans records: the changes computed from the key's value are
// applied as one batch (one time stamp, one save, one wake), so no reader sees half of them.
void update_batch(RecordStore& store, const std::string& key,
                  const std::function<std::vector<Change>(std::optional<Json>)>& changes);
// Records that are not deleted and whose key starts with either prefix, in no set order.
std::vector<SyncRecord> list_by_prefix(RecordStore& store, std::string_view first,
                                       std::string_view second);
// The live records keyed parent + id + "/" + leaf, for every id without a "/", in key order.
// Costs a few look-ups per id, not a step per record under parent.
std::vector<SyncRecord> list_children(RecordStore& store, std::string_view parent,
                                      std::string_view leaf);

// What changed under some prefixes since a reader last asked, for readers that keep what they
// made of each record. `records` holds the current record of every key under the prefixes that
// changed after `seen` (tombstones included), once per key; when `seen` is absent, or further
// behind than `recent` remembers, `whole` is set and `records` holds every record under the
// prefixes instead.
struct ChangedRecords {
    std::uint64_t applied = 0; // the `seen` of the next call
    bool whole = false;
    std::vector<RecordStore::RecordPtr> records;
};
ChangedRecords changed_since(RecordStore& store, std::optional<std::uint64_t> seen,
                             const std::vector<std::string>& prefixes);
void save_snapshot(RecordStore& store);
Json sync_record_to_value(const SyncRecord& record);

// Finishes every store's pending save (the host's shutdown path and the exit handler).
void flush_all();

} // namespace vt::store

namespace vt::sync {
// Applies the changes as one batch: one time stamp, one save, one wake.
void put_records(store::RecordStore& store, std::vector<store::Change> changes);

// Copies of the records of every dirty key (tombstones included; a dirty key without a record is
// left out), in no set order: what the account sync pushes.
std::vector<store::SyncRecord> dirty_records(store::RecordStore& store);

// Whether a pulled record replaces the local record of its key even when that one is dirty and
// newer; empty: never.
using ForcePull = std::function<bool(std::string_view key)>;

// Merges what the account sync pulled. First every pushed key whose record still has the pushed
// modified leaves the dirty set (a key changed again during the push stays dirty). Then each
// pulled record in order: when it is not forced, its key is dirty and the local record's
// modified is greater, it is dropped; otherwise its key leaves the dirty set and it replaces the
// local record as it came (a deletion leaves a tombstone). A pulled record equal to the local one
// in value, modified and deleted changes nothing. Last, one save, and one bump of the change
// watch when anything changed; never the sync wake, so merged records are not pushed back.
//
// Each record is decided and applied under one hold of content_lock, but the lock is let go
// every few hundred records, so commands never wait behind a large pull and a put made meanwhile
// is judged like one made before the merge. Returns how many records changed.
std::size_t merge_pulled_records(store::RecordStore& store, std::vector<store::SyncRecord> pulled,
                                 const std::vector<store::SyncRecord>& pushed,
                                 const ForcePull& force = {});
} // namespace vt::sync
