// The two readers of the pipe messages. A line is read in two steps: the JSON text with the tag
// (faults found here carry their position), then the variant's fields from what was read
// (faults found here stand alone). Each variant's fields are a row of a table.
#include "base/messages.h"
#include "json_reader.h"

#include <array>
#include <limits>
#include <span>

namespace vt::retro_common {
namespace {

using json::Value;
using Members = std::vector<Value::Member>;

// Given both to the reader and to describe, so that a null is named alike in the two steps.
constexpr std::string_view kUnit = "unit value";

// ---- step 1: the JSON text and the tag ----

struct Tagged {
    // An index into the tag list, which has the order of the variant rows, so it also selects the
    // row. After step 1 the field checks keep pointers into the lists below, so a Tagged must live
    // until the message is built.
    std::size_t tag = 0;
    bool array = false;
    Members members;          // object form: every member but "t", in order
    std::vector<Value> items; // array form: every element after the tag
};

// The tags come out in table order, each in backquotes: one of `pause`, `pauseShown` and so on.
std::string one_of(std::span<const std::string_view> tags) {
    std::string out = "one of ";
    for (std::size_t i = 0; i < tags.size(); ++i) {
        if (i) out += ", ";
        out += '`';
        out += tags[i];
        out += '`';
    }
    return out;
}

// The tag is matched as soon as it is read, so an unknown one fails before anything after it is
// looked at. Its position is fixed here, just behind the tag, rather than at the end of the
// enclosing object.
bool read_tag(json::Reader& r, std::span<const std::string_view> tags, std::size_t& tag) {
    std::string text;
    if (!r.read_string(text, "variant identifier")) return false;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        if (tags[i] == text) {
            tag = i;
            return true;
        }
    }
    r.fail_custom("unknown variant `" + text + "`, expected " + one_of(tags));
    r.fix_position();
    return false;
}

// The tag may stand anywhere, so the other members are buffered until the variant is known:
// {"slot":3,"t":"saveSlot"} reads the same as with "t" first.
bool read_object(json::Reader& r, std::span<const std::string_view> tags, Tagged& out) {
    bool has_tag = false;
    bool first = true, done = false;
    std::string key;
    while (r.next_key(first, done, key) && !done) {
        if (key == "t") {
            // Just the tag is checked for repeats at this point. Other repeated names are kept and
            // judged in find_fields, where it is known which names are fields.
            if (has_tag) return r.fail_custom("duplicate field `t`");
            if (!r.colon() || !read_tag(r, tags, out.tag)) return false;
            has_tag = true;
            continue;
        }
        if (!r.colon()) return false;
        auto& member = out.members.emplace_back();
        member.name = std::move(key);
        if (!r.read_any(member.value)) return false;
    }
    if (r.failed()) return false;
    if (!has_tag) return r.fail_custom("missing field `t`");
    return true;
}

// Here the tag must be the first element, as in ["saveSlot",3]. An empty array is reported as
// lacking `t`, like an object without it.
bool read_array(json::Reader& r, std::span<const std::string_view> tags, Tagged& out) {
    out.array = true;
    bool first = true, done = false;
    if (!r.next_element(first, done)) return false;
    if (done) return r.fail_custom("missing field `t`");
    if (!read_tag(r, tags, out.tag)) return false;
    while (r.next_element(first, done) && !done)
        if (!r.read_any(out.items.emplace_back())) return false;
    return !r.failed();
}

// Reads up to and including the closing bracket. What follows on the line is left to decode, which
// looks at it after the fields.
bool read_tagged(json::Reader& r, std::span<const std::string_view> tags, std::string_view what,
                 Tagged& out) {
    const int c = r.peek_token();
    if (c < 0) return r.fail_peek(json::Syntax::eof_value);
    if (c != '{' && c != '[') return r.invalid_type(what);
    if (!r.open()) return false;
    if (c == '{') {
        // The result is dropped because the reader holds any failure; fix_position below places
        // the reasons that were made without a position.
        read_object(r, tags, out);
        r.close_object();
    } else {
        read_array(r, tags, out);
        r.close_array();
    }
    r.fix_position();
    return !r.failed();
}

// ---- step 2: the fields ----

enum class Kind : std::uint8_t { u32, boolean, text, optional_text, text_map, real, text_list };

// When a field is missing: a failure; none in the object form only (an optional text); its
// default in both forms.
enum class Missing : std::uint8_t { fails, none_in_object, takes_default };

// The order of the rows matters twice: it is the order of the elements in the array form, and the
// index under which `build` finds the value.
struct FieldRow {
    std::string_view name;
    Kind kind;
    Missing missing = Missing::fails;
};

// Must be at least the length of the longest field table, now kStarted with five rows, because
// find_fields indexes Found by row.
constexpr std::size_t kMaxFields = 5;
using Found = std::array<const Value*, kMaxFields>; // null: not given

// Worded like the reader's own type failure but without a position, since the text has already
// been read past.
std::string invalid_type(const Value& v, std::string_view expected) {
    return "invalid type: " + json::describe(v, kUnit) + ", expected " + std::string(expected);
}

// Why the value can't be the field's, or nothing.
std::optional<std::string> check(Kind kind, const Value& v) {
    using K = Value::Kind;
    // Nothing is converted here. The *_of functions below rely on these tests and read the
    // matching member without testing again, so a kind loosened here needs a change there too.
    switch (kind) {
    case Kind::u32:
        if (v.kind != K::number) return invalid_type(v, "u32");
        if (v.number.kind == json::Number::Kind::f64) return invalid_type(v, "u32");
        // The i64 kind is always negative, so it is out of range whatever its size. 4294967295 is
        // the largest value that passes.
        if (v.number.kind == json::Number::Kind::i64 ||
            v.number.u > std::numeric_limits<std::uint32_t>::max())
            return "invalid value: " + json::describe(v.number) + ", expected u32";
        return std::nullopt;
    case Kind::boolean:
        if (v.kind != K::boolean) return invalid_type(v, "a boolean");
        return std::nullopt;
    case Kind::optional_text:
        // Null passes here, and optional_text_of turns it into nothing. Any other value must be a
        // string, as for plain text.
        if (v.kind == K::null) return std::nullopt;
        [[fallthrough]];
    case Kind::text:
        if (v.kind != K::string) return invalid_type(v, "a string");
        return std::nullopt;
    case Kind::text_map:
        if (v.kind != K::object) return invalid_type(v, "a map");
        // The first value that is not a string decides the message. Repeated names pass, and
        // map_of settles them.
        for (const auto& m : v.members)
            if (m.value.kind != K::string) return invalid_type(m.value, "a string");
        return std::nullopt;
    case Kind::real:
        // Any number will do, so 60 is as good as 60.0; real_of converts the three kinds.
        if (v.kind != K::number) return invalid_type(v, "f64");
        return std::nullopt;
    case Kind::text_list:
        if (v.kind != K::array) return invalid_type(v, "a sequence");
        for (const auto& item : v.items)
            if (item.kind != K::string) return invalid_type(item, "a string");
        return std::nullopt;
    }
    return std::nullopt;
}

std::string elements(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " element" : " elements");
}

// Matches the members or elements to the fields, checking each value as it comes.
std::optional<std::string> find_fields(const Tagged& t, std::span<const FieldRow> fields,
                                       std::string_view type, std::string_view variant,
                                       Found& found) {
    // Null marks a field as not given. The caller's array starts out uninitialised, so it must be
    // filled before the duplicate and missing tests read it.
    found.fill(nullptr);
    if (t.array) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i >= t.items.size()) {
                // Just takes_default may be left off the end of an array. ["settings",{}] fails
                // with "invalid length 1, expected struct variant Command::Settings with 2
                // elements", although the object form may omit the shader. The tag is not counted
                // in the length.
                if (fields[i].missing == Missing::takes_default) continue;
                return "invalid length " + std::to_string(i) + ", expected struct variant " +
                       std::string(type) + "::" + std::string(variant) + " with " +
                       elements(fields.size());
            }
            if (auto why = check(fields[i].kind, t.items[i])) return why;
            found[i] = &t.items[i];
        }
        // Surplus elements are refused, unlike surplus members of an object: ["pause",1] gives
        // "invalid length 1, expected 0 elements in sequence".
        if (t.items.size() > fields.size())
            return "invalid length " + std::to_string(t.items.size()) + ", expected " +
                   elements(fields.size()) + " in sequence";
        return std::nullopt;
    }
    // Variants without fields take any members.
    for (const auto& m : t.members) {
        std::size_t i = 0;
        while (i < fields.size() && fields[i].name != m.name)
            ++i;
        // A name that is no field of this variant is ignored, even if it repeats or belongs to
        // another variant.
        if (i == fields.size()) continue;
        // Tested before the value, so a repeat is reported as such even when its type is wrong as
        // well.
        if (found[i]) return "duplicate field `" + m.name + "`";
        if (auto why = check(fields[i].kind, m.value)) return why;
        found[i] = &m.value;
    }
    // Runs after all members were matched, so a wrong type or a duplicate is reported ahead of a
    // missing field. Among missing fields the first in row order is named.
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (!found[i] && fields[i].missing == Missing::fails)
            return "missing field `" + std::string(fields[i].name) + "`";
    return std::nullopt;
}

// Values of fields already checked; a missing one gives the default.
std::uint32_t u32_of(const Value* v) {
    // The cast loses nothing: check() let through just the u64 kind within 32 bits.
    return v ? static_cast<std::uint32_t>(v->number.u) : 0;
}
bool bool_of(const Value* v) {
    return v && v->boolean;
}
std::string text_of(const Value* v) {
    return v ? v->text : std::string();
}
std::optional<std::string> optional_text_of(const Value* v) {
    // A missing field and an explicit null give the same result.
    if (!v || v->kind == Value::Kind::null) return std::nullopt;
    return v->text;
}
double real_of(const Value* v) {
    if (!v) return 0;
    switch (v->number.kind) {
    case json::Number::Kind::u64:
        // A whole number above 2^53 may be rounded here, as a double holds 53 significant bits.
        return static_cast<double>(v->number.u);
    case json::Number::Kind::i64:
        return static_cast<double>(v->number.i);
    case json::Number::Kind::f64:
        return v->number.f;
    }
    return 0;
}
TextMap map_of(const Value* v) {
    // On a repeated name the later value wins. The strings are copied, so the map does not depend
    // on the buffered line.
    TextMap out;
    if (v)
        for (const auto& m : v->members)
            out.insert_or_assign(m.name, m.value.text);
    return out;
}
std::vector<std::string> list_of(const Value* v) {
    std::vector<std::string> out;
    if (v)
        for (const auto& item : v->items)
            out.push_back(item.text);
    return out;
}

template <typename Variant> struct VariantRow {
    // The tag is what stands in the JSON text, while `name` appears in failure messages. `build`
    // is a plain function pointer, so the lambdas in the tables can't capture anything and get
    // their values through Found alone.
    std::string_view tag;
    std::string_view name;
    std::span<const FieldRow> fields;
    Variant (*build)(const Found&);
};

// Faults come out in a fixed order: JSON text and tag, then fields, then trailing text. A line
// with both a missing field and extra characters after its bracket therefore reports the field.
// Sharing N between rows and tags makes tables of different length a compile error.
template <typename Message, std::size_t N>
tl::expected<Message, std::string>
decode(std::string_view line, std::string_view type,
       const std::array<VariantRow<typename Message::Variant>, N>& rows,
       const std::array<std::string_view, N>& tags) {
    json::Reader r(line, kUnit);
    Tagged tagged;
    if (!read_tagged(r, tags, "internally tagged enum " + std::string(type), tagged))
        return tl::unexpected(r.error());
    const auto& row = rows[tagged.tag];
    Found found;
    // This reason is returned as it is, without passing through the reader, and so has no
    // position.
    if (auto why = find_fields(tagged, row.fields, type, row.name, found))
        return tl::unexpected(std::move(*why));
    if (!r.end()) return tl::unexpected(r.error());
    // `found` points into `tagged`, so the message must be built before this function returns.
    return Message{row.build(found)};
}

// ---- the two tables ----

constexpr FieldRow kSlot[] = {{"slot", Kind::u32}};
// Shared by the variants whose single field is this switch; a change here affects both fastForward
// and stats.
constexpr FieldRow kOn[] = {{"on", Kind::boolean}};
constexpr FieldRow kIndex[] = {{"index", Kind::u32}};
// The shader may be absent from an object, but in an array its place must be filled, with null if
// there is none.
constexpr FieldRow kSettings[] = {{"settings", Kind::text_map},
                                  {"shader", Kind::optional_text, Missing::none_in_object}};
constexpr FieldRow kCoreOption[] = {{"key", Kind::text}, {"value", Kind::text}};

using C = Command;
using CV = Command::Variant;
// Each lambda picks its values by row index, so reordering a field table means changing the
// indexes here. The size must equal the number of rows: a larger one would compile and leave rows
// with an empty tag and a null `build`.
constexpr std::array<VariantRow<CV>, 12> kCommands = {{
    {"pause", "Pause", {}, [](const Found&) -> CV { return C::Pause{}; }},
    {"pauseShown", "PauseShown", {}, [](const Found&) -> CV { return C::PauseShown{}; }},
    {"resume", "Resume", {}, [](const Found&) -> CV { return C::Resume{}; }},
    {"saveSlot", "SaveSlot", kSlot, [](const Found& f) -> CV { return C::SaveSlot{u32_of(f[0])}; }},
    {"loadSlot", "LoadSlot", kSlot, [](const Found& f) -> CV { return C::LoadSlot{u32_of(f[0])}; }},
    {"quit", "Quit", {}, [](const Found&) -> CV { return C::Quit{}; }},
    {"fastForward", "FastForward", kOn,
     [](const Found& f) -> CV { return C::FastForward{bool_of(f[0])}; }},
    {"stats", "Stats", kOn, [](const Found& f) -> CV { return C::Stats{bool_of(f[0])}; }},
    {"disc", "Disc", kIndex, [](const Found& f) -> CV { return C::Disc{u32_of(f[0])}; }},
    {"settings", "Settings", kSettings,
     [](const Found& f) -> CV {
         return C::Settings{map_of(f[0]), optional_text_of(f[1])};
     }},
    {"coreOption", "CoreOption", kCoreOption,
     [](const Found& f) -> CV {
         return C::CoreOption{text_of(f[0]), text_of(f[1])};
     }},
    {"cheats", "Cheats", {}, [](const Found&) -> CV { return C::Cheats{}; }},
}};

// All five are required in both forms, and the two reals may be written as whole numbers.
constexpr FieldRow kStarted[] = {{"core", Kind::text},
                                 {"fps", Kind::real},
                                 {"sample_rate", Kind::real},
                                 {"width", Kind::u32},
                                 {"height", Kind::u32}};
// Every row has a default, so {"t":"paused"} and ["paused"] both read as no screenshot, false, an
// empty list and disc 0. In an array, fields can be left off from the end but not skipped in the
// middle.
constexpr FieldRow kPaused[] = {{"screenshot", Kind::optional_text, Missing::takes_default},
                                {"fast_forward", Kind::boolean, Missing::takes_default},
                                {"discs", Kind::text_list, Missing::takes_default},
                                {"disc", Kind::u32, Missing::takes_default}};
constexpr FieldRow kOutcome[] = {{"slot", Kind::u32}, {"ok", Kind::boolean}};
constexpr FieldRow kText[] = {{"text", Kind::text}};
constexpr FieldRow kMessage[] = {{"message", Kind::text}};
constexpr FieldRow kReason[] = {{"reason", Kind::text}};

using E = Event;
using EV = Event::Variant;
constexpr std::array<VariantRow<EV>, 8> kEvents = {{
    {"started", "Started", kStarted,
     [](const Found& f) -> EV {
         // The order of the values follows kStarted and must also suit the member order of the
         // struct, as the braces match them by place.
         return E::Started{text_of(f[0]), real_of(f[1]), real_of(f[2]), u32_of(f[3]), u32_of(f[4])};
     }},
    {"paused", "Paused", kPaused,
     [](const Found& f) -> EV {
         return E::Paused{optional_text_of(f[0]), bool_of(f[1]), list_of(f[2]), u32_of(f[3])};
     }},
    {"resumed", "Resumed", {}, [](const Found&) -> EV { return E::Resumed{}; }},
    {"stateSaved", "StateSaved", kOutcome,
     [](const Found& f) -> EV {
         return E::StateSaved{u32_of(f[0]), bool_of(f[1])};
     }},
    {"stateLoaded", "StateLoaded", kOutcome,
     [](const Found& f) -> EV {
         return E::StateLoaded{u32_of(f[0]), bool_of(f[1])};
     }},
    {"toast", "Toast", kText, [](const Found& f) -> EV { return E::Toast{text_of(f[0])}; }},
    {"error", "Error", kMessage, [](const Found& f) -> EV { return E::Error{text_of(f[0])}; }},
    {"ended", "Ended", kReason, [](const Found& f) -> EV { return E::Ended{text_of(f[0])}; }},
}};

// Copies the tags in row order, so an index found among them is valid for the rows too. Deriving
// the list at compile time spares a second table to keep in step.
template <typename Row, std::size_t N>
constexpr std::array<std::string_view, N> tags_of(const std::array<Row, N>& rows) {
    std::array<std::string_view, N> tags{};
    for (std::size_t i = 0; i < N; ++i)
        tags[i] = rows[i].tag;
    return tags;
}

constexpr auto kCommandTags = tags_of(kCommands);
constexpr auto kEventTags = tags_of(kEvents);

} // namespace

// The type name passed here is used for failure messages alone; the tables decide what is
// accepted.
tl::expected<Command, std::string> parse_command(std::string_view line) {
    return decode<Command>(line, "Command", kCommands, kCommandTags);
}

tl::expected<Event, std::string> read_event(std::string_view line) {
    return decode<Event>(line, "Event", kEvents, kEventTags);
}

} // namespace vt::retro_common
