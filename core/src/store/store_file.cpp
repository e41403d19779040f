/*
 * Turns the bytes of the store file into records and dirty keys, and turns them back into text.
 * Reading parses the whole input first, then moves strings and values out of the parsed tree; the
 * first wrong field ends the read with a message and no partial result. Writing makes one text per
 * record, noting how long its key is, then joins the texts and the dirty keys in a single pass.
 * The two steps are separate functions, so texts kept from an earlier save can be joined again
 * without being remade.
 */
#include "store/store_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace vt::store {
namespace {

using Failure = tl::unexpected<std::string>;

// Nesting levels where a name given twice is refused: the top object (1) and each record (3).
constexpr std::uint32_t kStructuralLevels = (1u << 1) | (1u << 3);

tl::expected<std::int64_t, std::string> read_modified(const Json& v) {
    // The unsigned test must come first: is_number_integer is also true for unsigned numbers, and
    // one above 9223372036854775807 read as signed would wrap to a negative time. Negative
    // integers pass the second test; floating-point numbers are refused.
    if (v.is_number_unsigned()) {
        if (v.get<std::uint64_t>() >
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return Failure("\"modified\" does not fit a 64-bit integer");
        return static_cast<std::int64_t>(v.get<std::uint64_t>());
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    return Failure("\"modified\" is not an integer");
}

// Moves the key and value out of item, which is spent afterwards. Only the key is required: an
// absent modified stays 0, an absent deleted stays false, and unknown names are skipped.
tl::expected<SyncRecord, std::string> read_record(Json& item) {
    if (!item.is_object()) return Failure("a record is not an object");
    SyncRecord r;
    bool has_key = false;
    for (auto& [name, v] : item.items()) {
        if (name == "key") {
            if (!v.is_string()) return Failure("\"key\" is not a string");
            r.key = std::move(v.get_ref<std::string&>());
            has_key = true;
        } else if (name == "value") {
            // A null counts as no value, so the record is later written without a "value" field.
            if (!v.is_null()) r.value = std::move(v);
        } else if (name == "modified") {
            auto m = read_modified(v);
            if (!m) return Failure(m.error());
            r.modified = *m;
        } else if (name == "deleted") {
            if (!v.is_boolean()) return Failure("\"deleted\" is not a bool");
            r.deleted = v.get<bool>();
        }
    }
    if (!has_key) return Failure("missing field `key`");
    return r;
}

// A key as JSON text. Printable ASCII without a quote or a backslash is written as it is,
// which is what the serialiser writes too; anything else goes through it.
void append_key(const std::string& key, std::string& out) {
    // Bytes of 0x80 and above fail this range whether char is signed (negative) or unsigned (above
    // 0x7e), so UTF-8 keys take the serialiser's path.
    const bool plain = std::all_of(key.begin(), key.end(), [](char c) {
        return c >= 0x20 && c <= 0x7e && c != '"' && c != '\\';
    });
    if (!plain) {
        dump_compact(Json(key), out);
        return;
    }
    out += '"';
    out += key;
    out += '"';
}

} // namespace

tl::expected<StoreFile, std::string> read_store_file(std::string_view bytes) {
    auto parsed = parse_strict(bytes, StrictRules{kStoreFileDepth, kStructuralLevels, {}});
    if (!parsed) return Failure(parsed.error());
    Json& top = *parsed;
    if (!top.is_object()) return Failure("the file is not an object");
    StoreFile file;
    // A list that is absent stays empty, and unknown names are ignored rather than refused.
    for (auto& [name, v] : top.items()) {
        if (name == "records") {
            if (!v.is_array()) return Failure("\"records\" is not an array");
            file.records.reserve(v.size());
            for (auto& item : v) {
                auto r = read_record(item);
                if (!r) return Failure(r.error());
                file.records.push_back(std::move(*r));
            }
        } else if (name == "dirty") {
            if (!v.is_array()) return Failure("\"dirty\" is not an array");
            for (auto& k : v) {
                if (!k.is_string()) return Failure("a dirty key is not a string");
                file.dirty.push_back(std::move(k.get_ref<std::string&>()));
            }
        }
    }
    return file;
}

// Appends to out and returns the length of the key's JSON text. Key a with value 1 and modified 5
// gives {"key":"a","value":1,"modified":5,"deleted":false} and returns 3, the quotes included.
std::size_t append_record_text(const SyncRecord& r, std::string& out) {
    out += "{\"key\":";
    const std::size_t key_at = out.size();
    append_key(r.key, out);
    const std::size_t key_size = out.size() - key_at;
    if (r.value) {
        out += ",\"value\":";
        dump_compact(*r.value, out);
    }
    fmt::format_to(std::back_inserter(out), ",\"modified\":{},\"deleted\":{}}}", r.modified,
                   r.deleted ? "true" : "false");
    return key_size;
}

// Both lists must already be in key order, and a dirty key that is not loose must hold the index
// of an existing record, since its text is copied from there.
std::string join_store_text(const std::vector<RecordStore::WrittenText>& records,
                            const std::vector<DirtyKey>& dirty) {
    // The loose keys' texts first: the sizes of both parts are then known, and the whole text is
    // written in one walk of the records (a 10 MB file grown past its reserve would be copied
    // again, and each dirty key of a record is copied from its text while that is at hand).
    std::vector<std::string> loose;
    for (const DirtyKey& k : dirty)
        if (k.loose) append_key(*k.loose, loose.emplace_back());
    constexpr std::string_view head = "{\"records\":[", middle = "],\"dirty\":[", tail = "]}";
    std::size_t records_size = 0;
    for (const auto& r : records)
        records_size += r.text.size() + 1;
    std::size_t dirty_size = 0;
    std::size_t next_loose = 0;
    for (const DirtyKey& k : dirty)
        dirty_size += (k.loose ? loose[next_loose++].size() : records[k.record].key_size) + 1;
    std::string out;
    out.resize(head.size() + records_size + middle.size() + dirty_size + tail.size());
    char* at = out.data();
    // Each record was counted with a comma, one too many unless the list is empty. Texts of 50 and
    // 60 bytes count as 112 but fill 111, so the keys start at 12 + 112 + 11 - 1 = 134, just where
    // the middle part will end.
    char* key_at = at + head.size() + records_size + middle.size() - (records.empty() ? 0 : 1);
    const auto put = [](char*& to, std::string_view text) {
        std::memcpy(to, text.data(), text.size());
        to += text.size();
    };
    put(at, head);
    std::size_t d = 0;
    next_loose = 0;
    const auto put_key = [&](std::string_view text) {
        if (d > 0) *key_at++ = ',';
        put(key_at, text);
        ++d;
    };
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i) *at++ = ',';
        const std::string& text = records[i].text;
        put(at, text);
        // A loose key goes out once the walk reaches its record index, ahead of that record's own
        // key.
        for (; d < dirty.size() && dirty[d].loose && dirty[d].record <= i;)
            put_key(loose[next_loose++]);
        // The 7 skips {"key": at the start of the record's text.
        if (d < dirty.size() && !dirty[d].loose && dirty[d].record == i)
            put_key(std::string_view(text).substr(7, records[i].key_size));
    }
    // Loose keys placed after the last record are left for here, as is every key when there are no
    // records.
    while (d < dirty.size())
        put_key(loose[next_loose++]);
    put(at, middle);
    put(key_at, tail);
    // Cuts off the spare bytes counted for commas that were not needed.
    out.resize(static_cast<std::size_t>(key_at - out.data()));
    return out;
}

// Sorts pointers, so the records and keys they point to are neither copied nor moved and must
// outlive the call.
std::string write_store_text(std::vector<const SyncRecord*> records,
                             std::vector<const std::string*> dirty) {
    std::sort(records.begin(), records.end(), [](auto* a, auto* b) { return a->key < b->key; });
    std::sort(dirty.begin(), dirty.end(), [](auto* a, auto* b) { return *a < *b; });
    std::vector<RecordStore::WrittenText> texts(records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        texts[i].key_size = append_record_text(*records[i], texts[i].text);
    std::vector<DirtyKey> keys;
    keys.reserve(dirty.size());
    for (const std::string* k : dirty)
        keys.push_back({0, k});
    return join_store_text(texts, keys);
}

std::string write_store_file(const StoreFile& file) {
    std::vector<const SyncRecord*> records;
    records.reserve(file.records.size());
    for (auto& r : file.records)
        records.push_back(&r);
    std::vector<const std::string*> dirty;
    dirty.reserve(file.dirty.size());
    for (auto& k : file.dirty)
        dirty.push_back(&k);
    return write_store_text(std::move(records), std::move(dirty));
}

} // namespace vt::store
