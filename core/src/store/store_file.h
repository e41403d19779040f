// The writer's side of the file format, over borrowed records (no copies of values).
#pragma once

#include "store/record_store.h"

#include <string>
#include <vector>

namespace vt::store {

// Sorts both lists by key, then writes the compact file text.
std::string write_store_text(std::vector<const SyncRecord*> records,
                             std::vector<const std::string*> dirty);

} // namespace vt::store
