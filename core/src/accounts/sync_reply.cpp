/*
 * Turns record changes into a push body, and reads records back out of an answer while it is being
 * parsed. The parser reports its events to a ReaderState, which follows the root's "records" list,
 * hands a finished element to read_pulled_record and then has the parser drop it. Readable records
 * gather in a vector shared with the callback, and read_pulled_records gives that vector out only
 * when the whole body was accepted.
 */
#include "accounts/sync_reply.h"

#include "http/client.h"

#include <algorithm>
#include <limits>

namespace vt::accounts {
namespace {

using Event = Json::parse_event_t;

// Where the parser stands in the answer. Depths are the callback's: the root's members are at
// depth 1, the elements of "records" at 2 and their members at 3.
struct ReaderState {
    std::shared_ptr<std::vector<store::SyncRecord>> out;
    bool records_key = false; // the root member being read is "records"
    bool in_records = false;  // inside the root's "records" list
    bool in_element = false;  // inside one object of that list
    bool twice = false;       // that object named a member twice
    std::vector<std::string> names;

    // Depth alone is not enough: in {"other": [{"key": "a"}]} the object also sits at depth 2, but
    // outside the list.
    bool element_level(int depth) const { return in_records && depth == 2; }

    bool on(int depth, Event event, Json& parsed) {
        switch (event) {
        case Event::key:
            if (depth == 1) {
                records_key =
                    parsed.is_string() && parsed.get_ref<const std::string&>() == "records";
                // Clearing at the key, before the value is seen, means that a later "records" that
                // is no list leaves the result empty.
                if (records_key) out->clear(); // the later member wins, as in the parsed value
            } else if (depth == 3 && in_element) {
                const auto& name = parsed.get_ref<const std::string&>();
                // The finished object holds one value per name, so a repeated member can be
                // noticed only here, among the key events.
                if (std::find(names.begin(), names.end(), name) != names.end())
                    twice = true;
                else
                    names.push_back(name);
            }
            return true;
        case Event::array_start:
            if (element_level(depth)) return false; // a list in the list: skipped whole
            if (depth == 1 && records_key) in_records = true;
            return true;
        case Event::array_end:
            if (depth == 1 && in_records) in_records = false;
            return true;
        case Event::object_start:
            if (element_level(depth)) {
                in_element = true;
                twice = false;
                names.clear();
            }
            return true;
        case Event::object_end:
            if (!element_level(depth)) return true;
            in_element = false;
            if (!twice)
                if (auto record = read_pulled_record(std::move(parsed)))
                    out->push_back(std::move(*record));
            return false; // read: the list itself keeps nothing
        case Event::value:
            return !element_level(depth); // a bare value in the list is skipped
        }
        return true;
    }
};

} // namespace

Json changes_body(const std::vector<store::SyncRecord>& changes) {
    // Starts as an explicit array so that no changes give [] and not null.
    Json list = Json::array();
    for (const auto& record : changes)
        list.push_back(store::sync_record_to_value(record));
    Json body = Json::object();
    body["changes"] = std::move(list);
    return body;
}

std::optional<store::SyncRecord> read_pulled_record(Json element) {
    if (!element.is_object()) return std::nullopt;
    store::SyncRecord record;
    bool has_key = false;
    for (auto& [name, v] : element.items()) {
        if (name == "key") {
            if (!v.is_string()) return std::nullopt;
            record.key = v.get<std::string>();
            has_key = true;
        } else if (name == "value") {
            if (v.is_null())
                record.value.reset();
            else
                record.value = std::move(v);
        } else if (name == "modified") {
            // nlohmann's is_number_integer also holds for unsigned numbers, so this test must come
            // first: 9223372036854775808, one past the signed maximum, is refused here instead of
            // turning negative in the cast.
            if (v.is_number_unsigned()) {
                if (v.get<std::uint64_t>() >
                    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                    return std::nullopt;
                record.modified = static_cast<std::int64_t>(v.get<std::uint64_t>());
            } else if (v.is_number_integer()) {
                record.modified = v.get<std::int64_t>();
            } else {
                // Floating-point numbers end up here too, so a "modified" of 1.0 costs the whole
                // element.
                return std::nullopt;
            }
        } else if (name == "deleted") {
            if (!v.is_boolean()) return std::nullopt;
            record.deleted = v.get<bool>();
        }
    }
    // Tracked apart from the text, because an empty "key" is accepted and only a missing one is
    // refused.
    if (!has_key) return std::nullopt;
    return record;
}

Json::parser_callback_t pulled_records_reader(std::shared_ptr<std::vector<store::SyncRecord>> out) {
    // The callback is a std::function and may be copied; the shared pointer makes the copies
    // advance one state. Use a new reader for each parse, since one cut short can leave in_records
    // set.
    auto state = std::make_shared<ReaderState>();
    state->out = std::move(out);
    return
        [state](int depth, Event event, Json& parsed) { return state->on(depth, event, parsed); };
}

tl::expected<std::vector<store::SyncRecord>, std::string>
read_pulled_records(std::string_view body) {
    auto records = std::make_shared<std::vector<store::SyncRecord>>();
    auto judged = http::judge_reply(200, std::string(body), pulled_records_reader(records));
    // Records read before the error are dropped with the vector, so a broken body never yields a
    // partial list.
    if (!judged) return tl::unexpected(judged.error().text);
    return std::move(*records);
}

} // namespace vt::accounts
