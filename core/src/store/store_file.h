// The writer's side of the file format, over borrowed records (no copies of values).
#pragma once

#include "store/record_store.h"

#include <string>
#include <vector>

namespace vt::store {

// One record as the file writes it, appended to out; the size of its key's text, which follows
// the record's first 7 bytes ({"key":).
std::size_t append_record_text(const SyncRecord& r, std::string& out);

// A dirty key: the key of the record text at `record`, taken from that text, or `loose`, a key
// with no record.
struct DirtyKey {
    std::size_t record = 0;
    const std::string* loose = nullptr;
};
// The compact file text from the records' texts and the dirty keys, both already in key order.
std::string join_store_text(const std::vector<RecordStore::WrittenText>& records,
                            const std::vector<DirtyKey>& dirty);
// Sorts both lists by key, then writes the compact file text.
std::string write_store_text(std::vector<const SyncRecord*> records,
                             std::vector<const std::string*> dirty);

} // namespace vt::store
