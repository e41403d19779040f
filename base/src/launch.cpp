/*
 * Turns a launch record into one JSON object and back. Writing puts the keys out in a fixed order
 * through a helper that tracks commas and indentation. Reading goes through the members once, in
 * whatever order they come, hands each known key to the reader of its field, skips unknown keys
 * and then looks for required keys that were not met. Failures gather in the JSON reader, which
 * keeps the first, and the parse returns either the record or that failure as text.
 */
#include "base/launch.h"

#include "json_reader.h"
#include "json_writer.h"

#include <algorithm>
#include <bitset>

namespace vt::retro_common {
namespace {

// ---- writing ----

// Lays out one object, compact or indented.
class Layout {
  public:
    explicit Layout(bool pretty) : pretty_(pretty) {}

    // A single `first_` serves all levels: opening sets it for the new container, and closing
    // clears it because the parent then holds at least this one.
    void open(char bracket) {
        out_ += bracket;
        ++level_;
        first_ = true;
    }
    void close(char bracket) {
        // The level drops before the line break, so the bracket lines up with the line that opened
        // it. An empty container gets no break and stays "{}" even when indented.
        --level_;
        if (!first_) line();
        out_ += bracket;
        first_ = false;
    }
    void key(std::string_view name) {
        // item() puts the comma and the line break before the key, so a value written straight to
        // out() afterwards needs no further bookkeeping.
        item();
        json::write_string(out_, name);
        out_ += pretty_ ? ": " : ":";
    }
    // Before an array element.
    void item() {
        if (!first_) out_ += ',';
        line();
        first_ = false;
    }
    std::string& out() { return out_; }
    // After a value: the enclosing container is no longer empty.
    void value_done() { first_ = false; }

    void text(std::string_view name, std::string_view value) {
        key(name);
        json::write_string(out_, value);
    }
    void optional_text(std::string_view name, const std::optional<std::string>& value) {
        // An absent value is written as null and its key is kept.
        key(name);
        if (value)
            json::write_string(out_, *value);
        else
            out_ += "null";
    }
    void map(std::string_view name, const TextMap& values) {
        key(name);
        open('{');
        for (const auto& [k, v] : values)
            text(k, v);
        close('}');
    }
    void monitor(const std::optional<std::array<std::int32_t, 4>>& rect) {
        key("monitor");
        if (!rect) {
            out_ += "null";
            return;
        }
        open('[');
        for (std::int32_t edge : *rect) {
            item();
            json::write_int(out_, edge);
        }
        close(']');
    }

  private:
    void line() {
        if (!pretty_) return;
        out_ += '\n';
        out_.append(static_cast<std::size_t>(level_) * 2, ' ');
    }

    bool pretty_;
    int level_ = 0;
    bool first_ = true;
    std::string out_;
};

// All eighteen keys are written each time. Their spelling must match kKeys, or parse_launch would
// skip the field as unknown or report it missing.
std::string write(const Launch& launch, bool pretty) {
    Layout l(pretty);
    l.open('{');
    l.text("rom", launch.rom);
    l.text("core", launch.core);
    l.text("title", launch.title);
    l.text("infoDir", launch.infoDir);
    l.text("systemDir", launch.systemDir);
    l.text("saveDir", launch.saveDir);
    l.text("stateDir", launch.stateDir);
    l.text("logDir", launch.logDir);
    l.text("screenshot", launch.screenshot);
    l.key("slot");
    if (launch.slot)
        json::write_uint(l.out(), *launch.slot);
    else
        l.out() += "null";
    l.monitor(launch.monitor);
    l.key("vantrelPid");
    json::write_uint(l.out(), launch.vantrelPid);
    l.optional_text("pipe", launch.pipe);
    l.map("settings", launch.settings);
    l.map("coreOptions", launch.coreOptions);
    l.optional_text("shader", launch.shader);
    l.text("configDir", launch.configDir);
    l.text("cheatsDir", launch.cheatsDir);
    l.close('}');
    return std::move(l.out());
}

// ---- reading ----

enum Field {
    // The values serve as indexes into kKeys and into the set of keys seen, so they must run from
    // 0 without gaps, with kFieldCount last.
    rom,
    core,
    title,
    infoDir,
    systemDir,
    saveDir,
    stateDir,
    logDir,
    screenshot,
    slot,
    monitor,
    vantrelPid,
    pipe,
    settings,
    coreOptions,
    shader,
    configDir,
    cheatsDir,
    kFieldCount
};

// Entry n must be the key of enumerator n, because field_of turns a position in this table into a
// field number.
constexpr std::string_view kKeys[kFieldCount] = {
    "rom",      "core",     "title",       "infoDir", "systemDir", "saveDir",
    "stateDir", "logDir",   "screenshot",  "slot",    "monitor",   "vantrelPid",
    "pipe",     "settings", "coreOptions", "shader",  "configDir", "cheatsDir"};

// The fields whose key must be present, in the order a missing one is reported.
constexpr Field kRequired[] = {rom,     core,     title,  infoDir,    systemDir,
                               saveDir, stateDir, logDir, screenshot, vantrelPid};

constexpr std::string_view kText = "a string";

// Gives the member to fill, or null for a field that is not plain text, which read_field then
// handles by its own case.
std::string* text_field(Launch& l, int field) {
    switch (field) {
    case rom:
        return &l.rom;
    case core:
        return &l.core;
    case title:
        return &l.title;
    case infoDir:
        return &l.infoDir;
    case systemDir:
        return &l.systemDir;
    case saveDir:
        return &l.saveDir;
    case stateDir:
        return &l.stateDir;
    case logDir:
        return &l.logDir;
    case screenshot:
        return &l.screenshot;
    case configDir:
        return &l.configDir;
    case cheatsDir:
        return &l.cheatsDir;
    }
    return nullptr;
}

bool read_map(json::Reader& r, TextMap& out) {
    const int c = r.peek_token();
    if (c < 0) return r.fail_peek(json::Syntax::eof_value);
    if (c != '{') return r.invalid_type("a map");
    if (!r.open()) return false;
    bool first = true, done = false;
    std::string key, value;
    while (r.next_key(first, done, key) && !done) {
        if (!r.colon() || !r.read_string(value, kText)) break;
        // A repeated key is no fault inside a map: the later value replaces the earlier one. This
        // differs from the launch object's own fields, where a repeat fails.
        out.insert_or_assign(std::move(key), std::move(value));
    }
    r.close_object();
    r.fix_position();
    return !r.failed();
}

// Takes null or exactly four integers. For [1,2,3] the closing bracket is met at i = 3, giving
// "invalid length 3, expected an array of length 4". A fifth element is not read by the loop and
// is left for close_array to meet.
bool read_monitor(json::Reader& r, std::optional<std::array<std::int32_t, 4>>& out) {
    bool none = false;
    if (!r.take_null(none)) return false;
    if (none) {
        out.reset();
        return true;
    }
    constexpr std::string_view kExpected = "an array of length 4";
    const int c = r.peek_token();
    if (c < 0) return r.fail_peek(json::Syntax::eof_value);
    if (c != '[') return r.invalid_type(kExpected);
    if (!r.open()) return false;
    // Filled apart from `out`, so that a failure halfway leaves no partly read rectangle behind.
    std::array<std::int32_t, 4> rect{};
    bool first = true, done = false;
    for (std::size_t i = 0; i < rect.size(); ++i) {
        if (!r.next_element(first, done)) break;
        if (done) {
            r.fail_custom("invalid length " + std::to_string(i) + ", expected " +
                          std::string(kExpected));
            break;
        }
        if (!r.read_i32(rect[i], "i32")) break;
    }
    r.close_array();
    r.fix_position();
    if (r.failed()) return false;
    out = rect;
    return true;
}

bool read_optional_text(json::Reader& r, std::optional<std::string>& out) {
    bool none = false;
    // take_null takes nothing but white space when the value is not null, so read_string still
    // finds its opening quote.
    if (!r.take_null(none)) return false;
    if (none) {
        out.reset();
        return true;
    }
    std::string value;
    if (!r.read_string(value, kText)) return false;
    out = std::move(value);
    return true;
}

bool read_field(json::Reader& r, int field, Launch& l) {
    if (std::string* text = text_field(l, field)) return r.read_string(*text, kText);
    switch (field) {
    case slot: {
        bool none = false;
        if (!r.take_null(none)) return false;
        if (none) {
            l.slot.reset();
            return true;
        }
        std::uint32_t value = 0;
        if (!r.read_u32(value, "u32")) return false;
        l.slot = value;
        return true;
    }
    case monitor:
        return read_monitor(r, l.monitor);
    case vantrelPid:
        return r.read_u32(l.vantrelPid, "u32");
    case pipe:
        return read_optional_text(r, l.pipe);
    case shader:
        return read_optional_text(r, l.shader);
    case settings:
        return read_map(r, l.settings);
    case coreOptions:
        return read_map(r, l.coreOptions);
    }
    // The text fields and the cases above cover all fields, so a new one needs an enumerator, a
    // key and a place in one of the two.
    return false;
}

// The match is exact, including case; -1 marks an unknown key.
int field_of(std::string_view key) {
    const auto* at = std::find(std::begin(kKeys), std::end(kKeys), key);
    return at == std::end(kKeys) ? -1 : static_cast<int>(at - std::begin(kKeys));
}

// Reads up to the closing brace, which parse_launch takes. The missing and duplicate field reasons
// leave here without a position and get one there.
bool read_members(json::Reader& r, Launch& l) {
    std::bitset<kFieldCount> seen;
    bool first = true, done = false;
    std::string key;
    while (r.next_key(first, done, key) && !done) {
        const int field = field_of(key);
        if (field < 0) {
            // The value must still be well-formed JSON, but its type does not matter, and an
            // unknown key may repeat.
            if (!r.colon() || !r.skip_value()) return false;
            continue;
        }
        // Tested before the value is read, so a second value cannot overwrite the first.
        if (seen[static_cast<std::size_t>(field)])
            return r.fail_custom("duplicate field `" + key + "`");
        seen.set(static_cast<std::size_t>(field));
        if (!r.colon() || !read_field(r, field, l)) return false;
    }
    // The loop also ends on a read failure, and a key not met by then may simply lie further on.
    if (r.failed()) return false;
    // The first absent key in kRequired order is reported. Other absent fields keep what a new
    // Launch holds.
    for (Field f : kRequired)
        if (!seen[f]) return r.fail_custom("missing field `" + std::string(kKeys[f]) + "`");
    return true;
}

} // namespace

std::string write_launch(const Launch& launch) {
    return write(launch, false);
}

std::string write_launch_pretty(const Launch& launch) {
    return write(launch, true);
}

tl::expected<Launch, std::string> parse_launch(std::string_view bytes) {
    json::Reader r(bytes, "null");
    Launch launch;
    const int c = r.peek_token();
    if (c < 0) {
        r.fail_peek(json::Syntax::eof_value);
    } else if (c != '{') {
        // The core always writes an object; an array of the values is not read.
        r.invalid_type("struct Launch");
    } else if (r.open()) {
        // The result can be ignored because the reader remembers the failure. fix_position comes
        // after the members and the brace, so it also places reasons made by the field rules.
        read_members(r, launch);
        r.close_object();
        r.fix_position();
    }
    // Anything but white space after the object is a failure too, looked for once the object
    // itself has been read without one.
    if (!r.failed()) r.end();
    if (r.failed()) return tl::unexpected(r.error());
    return launch;
}

} // namespace vt::retro_common
