/*
 * Converts download entries between memory, the stored JSON text and the view for the interface.
 * Saving goes through write_items and write_item; loading goes through parse_items, which hands
 * each element of the strictly parsed list to read_item. A refusal is a text naming the problem,
 * and it travels up unchanged until it refuses the whole list. list_view starts from the stored
 * form and then adjusts it, so a key added to write_item also reaches the interface. Such a key
 * needs its counterpart in read_item to survive a reload.
 */
#include "downloads/item.h"

#include "store/strict_json.h"

#include <array>
#include <utility>

namespace vt::downloads {
namespace {

// The order must match the Status enum, because status_text uses the enum value as an index and
// status_from_text casts the index back: "done" sits at 3, as Status::done does. The texts are
// also the stored form, so renaming one makes files that hold the old text unreadable.
constexpr std::array<std::string_view, 5> kStatusTexts = {"queued", "downloading", "paused", "done",
                                                          "failed"};

using Refusal = tl::unexpected<std::string>;

// Puts the key in quotes before the reason, as in "total" is not a count.
Refusal refuse(std::string_view key, std::string_view why) {
    return Refusal("\"" + std::string(key) + "\" " + std::string(why));
}

// The pointer leads into the object itself, so it is good only while the object lives and is not
// changed.
const Json* find(const Json& object, std::string_view key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

tl::expected<std::string, std::string> text_of(const Json& object, std::string_view key) {
    const Json* value = find(object, key);
    if (!value) return refuse(key, "is missing");
    if (!value->is_string()) return refuse(key, "is not a text");
    return value->get<std::string>();
}

// A missing key and a null both give an empty optional, which is a success; only a value of
// another type is an error.
tl::expected<std::optional<std::string>, std::string> optional_text(const Json& object,
                                                                    std::string_view key) {
    const Json* value = find(object, key);
    if (!value || value->is_null()) return std::optional<std::string>();
    if (!value->is_string()) return refuse(key, "is not a text");
    return std::optional(value->get<std::string>());
}

// nlohmann reads a plain non-negative integer as unsigned, a negative one as signed, and
// anything with a fraction or an exponent as a real number.
tl::expected<std::uint64_t, std::string> count_of(const Json& object, std::string_view key) {
    const Json* value = find(object, key);
    if (!value) return refuse(key, "is missing");
    // Refuses -1, 5.0 and 1e3 alike. A whole number too large for 64 bits is refused as well,
    // since the parser turns it into a real number.
    if (!value->is_number_unsigned()) return refuse(key, "is not a count");
    return value->get<std::uint64_t>();
}

tl::expected<std::int64_t, std::string> time_of(const Json& object, std::string_view key) {
    const Json* value = find(object, key);
    if (!value) return refuse(key, "is missing");
    // is_number_integer() is also true for unsigned values, so those are excluded here and get
    // their own range test below. Without that test a number above 9223372036854775807 would turn
    // negative in the cast.
    if (value->is_number_integer() && !value->is_number_unsigned())
        return value->get<std::int64_t>();
    if (value->is_number_unsigned() &&
        value->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
        return static_cast<std::int64_t>(value->get<std::uint64_t>());
    return refuse(key, "is not an integer");
}

tl::expected<Headers, std::string> headers_of(const Json& object) {
    const Json* value = find(object, "headers");
    // Headers may be left out, but a null is refused because it is not an object.
    if (!value) return Headers();
    if (!value->is_object()) return refuse("headers", "is not an object");
    Headers headers;
    for (const auto& [name, text] : value->items()) {
        if (!text.is_string()) return refuse("headers", "holds a value that is not a text");
        headers.emplace_back(name, text.get<std::string>());
    }
    return headers;
}

} // namespace

std::string_view status_text(Status status) {
    // Indexes without a range check, so the value must be one of the declared statuses.
    return kStatusTexts[static_cast<std::size_t>(status)];
}

std::optional<Status> status_from_text(std::string_view text) {
    for (std::size_t i = 0; i < kStatusTexts.size(); ++i)
        if (kStatusTexts[i] == text) return static_cast<Status>(i);
    return std::nullopt;
}

Json write_item(const Item& item) {
    // Starting from an object rather than a null makes an entry without headers store {}, which
    // headers_of accepts when reading.
    Json headers = Json::object();
    for (const auto& [name, value] : item.headers)
        headers[name] = value;
    Json out = Json::object();
    out["id"] = item.id;
    out["meta"] = item.meta;
    out["videoId"] = item.videoId;
    out["episodeLabel"] = json::or_null(item.episodeLabel);
    out["source"] = item.source;
    out["url"] = item.url;
    out["headers"] = std::move(headers);
    out["path"] = item.path;
    out["status"] = status_text(item.status);
    out["received"] = item.received;
    out["total"] = item.total;
    out["error"] = json::or_null(item.error);
    out["added"] = item.added;
    return out;
}

std::string write_items(const std::vector<Item>& items) {
    Json list = Json::array();
    for (const auto& item : items)
        list.push_back(write_item(item));
    // Invalid UTF-8, which a path can contain, becomes U+FFFD here instead of making dump throw
    // and the save fail.
    return list.dump(2, ' ', false, Json::error_handler_t::replace);
}

tl::expected<Item, std::string> read_item(const Json& element) {
    if (!element.is_object()) return Refusal("an entry is not an object");
    Item item;
    auto id = text_of(element, "id");
    if (!id) return Refusal(id.error());
    item.id = std::move(*id);
    const Json* meta = find(element, "meta");
    if (!meta) return refuse("meta", "is missing");
    item.meta = *meta;
    // Pairs each required text with the field it fills. The checks run in sequence and stop at the
    // first failure, so an element with several faults reports only the first.
    for (auto [key, field] : {std::pair{"videoId", &item.videoId},
                              {"source", &item.source},
                              {"url", &item.url},
                              {"path", &item.path}}) {
        auto text = text_of(element, key);
        if (!text) return Refusal(text.error());
        *field = std::move(*text);
    }
    auto label = optional_text(element, "episodeLabel");
    if (!label) return Refusal(label.error());
    item.episodeLabel = std::move(*label);
    auto headers = headers_of(element);
    if (!headers) return Refusal(headers.error());
    item.headers = std::move(*headers);
    auto status = text_of(element, "status");
    if (!status) return Refusal(status.error());
    // The text must match exactly; "Done" is refused.
    auto known = status_from_text(*status);
    if (!known) return Refusal("unknown status \"" + *status + "\"");
    item.status = *known;
    auto received = count_of(element, "received");
    if (!received) return Refusal(received.error());
    auto total = count_of(element, "total");
    if (!total) return Refusal(total.error());
    item.received = *received;
    item.total = *total;
    auto error = optional_text(element, "error");
    if (!error) return Refusal(error.error());
    item.error = std::move(*error);
    auto added = time_of(element, "added");
    if (!added) return Refusal(added.error());
    item.added = *added;
    return item;
}

tl::expected<std::vector<Item>, std::string> parse_items(std::string_view bytes) {
    store::StrictRules rules;
    rules.max_depth = store::kStoreFileDepth;
    // Only this one level is selected, so the setting does not ask for duplicate checks inside
    // "meta" or "headers".
    rules.duplicate_levels = 1u << 2; // the entries' own keys
    auto parsed = store::parse_strict(bytes, rules);
    if (!parsed) return Refusal(parsed.error());
    if (!parsed->is_array()) return Refusal("the file is not a list");
    std::vector<Item> items;
    items.reserve(parsed->size());
    for (const auto& element : *parsed) {
        auto item = read_item(element);
        if (!item) return Refusal(item.error());
        items.push_back(std::move(*item));
    }
    return items;
}

Json list_view(const std::vector<Item>& items,
               const std::function<bool(const std::string& path)>& exists_at) {
    Json list = Json::array();
    // Walks backwards because the newest entries stand at the end of the stored list.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        Json entry = write_item(*it);
        // The request headers belong to the stored form only and must not reach the interface.
        entry.erase("headers");
        entry["speed"] = it->speed;
        // The test short-circuits, so exists_at runs only for finished entries; a queued or paused
        // one reports true without a look at the disk.
        entry["exists"] = it->status != Status::done || exists_at(it->path);
        list.push_back(std::move(entry));
    }
    return list;
}

} // namespace vt::downloads
