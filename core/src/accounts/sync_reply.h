// The records of the account's "/sync" exchange: the body of a push and the reader of the
// answer's "records", which takes the list one element at a time as nlohmann's parser meets
// them, so a large answer is never held whole and one bad element costs only itself.
#pragma once

#include "runtime/json.h"
#include "store/record_store.h"

#include <tl/expected.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::accounts {

// {"changes": [{key, value?, modified, deleted}, ...]} in the order given.
Json changes_body(const std::vector<store::SyncRecord>& changes);

// One element of "records": an object with a text "key", any "value" (null or missing: none),
// an integer "modified" that fits 64 bits (missing: 0) and a bool "deleted" (missing: false);
// other members are ignored. Nothing for anything else.
std::optional<store::SyncRecord> read_pulled_record(Json element);

// A parser callback that moves every readable element of the root's "records" list into `out`,
// in order, as it is parsed; elements that are no object, or name a member twice, are skipped.
// A later "records" member of the root replaces what an earlier one gave.
Json::parser_callback_t pulled_records_reader(std::shared_ptr<std::vector<store::SyncRecord>> out);

// The records of a successful answer's body: empty for a blank body or one without a "records"
// list; "Unexpected reply: " and the parser's text for a body that is not JSON.
tl::expected<std::vector<store::SyncRecord>, std::string>
read_pulled_records(std::string_view body);

} // namespace vt::accounts
