// A profile's library: one record per saved title, the hidden list that keeps removed titles
// from coming back through imports, and the list the "library" state shows.
#pragma once

#include "media/records.h"
#include "store/record_store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vt::library {

// The entry a library or saved record gives: nothing when the value is no object, is flagged
// removed or temporary, or lacks an id or a name.
std::optional<media::MetaPreview> library_entry(const std::optional<Json>& value);
// The same entry as the stored value's own members, for its text written straight from them.
std::optional<media::StoredPreview> stored_library_entry(const std::optional<Json>& value);
// The library's order of records: newest first, ties by key.
bool library_before(std::int64_t a_modified, std::string_view a_key, std::int64_t b_modified,
                    std::string_view b_key);
// Newest record first (ties by key), without hidden, removed or temporary titles, one per id.
std::vector<media::MetaPreview> library(store::RecordStore& records, const std::string& profile);
std::vector<media::MetaPreview> library_from(std::vector<store::SyncRecord> records,
                                             const std::vector<std::string>& hidden);

std::vector<std::string> hidden_library(store::RecordStore& records, const std::string& profile);
std::vector<std::string> read_hidden(const std::optional<Json>& value);

// The key and value of a library record for title, stamped now_ms; nothing is written.
std::pair<std::string, Json> import_library_item(const std::string& profile,
                                                 const media::MetaPreview& title,
                                                 std::int64_t now_ms);

void add_to_library(store::RecordStore& records, const std::string& profile,
                    const media::MetaPreview& title);
// The removed title's type ("movie" when it was not in the library), for the watchlist push.
std::string remove_from_library(store::RecordStore& records, const std::string& profile,
                                const std::string& id);

} // namespace vt::library
