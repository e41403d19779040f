#include "store/store_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace vt::store {
namespace {

using Failure = tl::unexpected<std::string>;

// Nesting levels where a name given twice is refused: the top object (1) and each record (3).
constexpr std::uint32_t kStructuralLevels = (1u << 1) | (1u << 3);

tl::expected<std::int64_t, std::string> read_modified(const Json& v) {
    if (v.is_number_unsigned()) {
        if (v.get<std::uint64_t>() >
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return Failure("\"modified\" does not fit a 64-bit integer");
        return static_cast<std::int64_t>(v.get<std::uint64_t>());
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    return Failure("\"modified\" is not an integer");
}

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

void append_record_text(const SyncRecord& r, std::string& out) {
    out += "{\"key\":";
    append_key(r.key, out);
    if (r.value) {
        out += ",\"value\":";
        dump_compact(*r.value, out);
    }
    fmt::format_to(std::back_inserter(out), ",\"modified\":{},\"deleted\":{}}}", r.modified,
                   r.deleted ? "true" : "false");
}

std::string join_store_text(const std::vector<const std::string*>& records,
                            const std::vector<const std::string*>& dirty) {
    // The whole text at once: grown past its reserve, a file of 10 MB would be copied again.
    std::size_t size = 64;
    for (const std::string* r : records)
        size += r->size() + 1;
    for (const std::string* k : dirty)
        size += k->size() + 3;
    std::string out;
    out.reserve(size);
    out += "{\"records\":[";
    bool first = true;
    for (const std::string* r : records) {
        if (!first) out += ',';
        first = false;
        out += *r;
    }
    out += "],\"dirty\":[";
    first = true;
    for (const std::string* k : dirty) {
        if (!first) out += ',';
        first = false;
        append_key(*k, out);
    }
    out += "]}";
    return out;
}

std::string write_store_text(std::vector<const SyncRecord*> records,
                             std::vector<const std::string*> dirty) {
    std::sort(records.begin(), records.end(), [](auto* a, auto* b) { return a->key < b->key; });
    std::sort(dirty.begin(), dirty.end(), [](auto* a, auto* b) { return *a < *b; });
    std::vector<std::string> texts(records.size());
    std::vector<const std::string*> pieces;
    pieces.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        append_record_text(*records[i], texts[i]);
        pieces.push_back(&texts[i]);
    }
    return join_store_text(pieces, dirty);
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
