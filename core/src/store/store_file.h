// The writer's side of the file format, over borrowed records (no copies of values).
#pragma once

#include "store/record_store.h"

#include <string>
#include <vector>

namespace vt::store {

// One record as the file writes it, appended to out.
void append_record_text(const SyncRecord& r, std::string& out);
// The compact file text from the records' texts and the dirty keys, both already in key order.
std::string join_store_text(const std::vector<const std::string*>& records,
                            const std::vector<const std::string*>& dirty);
// Sorts both lists by key, then writes the compact file text.
std::string write_store_text(std::vector<const SyncRecord*> records,
                             std::vector<const std::string*> dirty);

} // namespace vt::store
