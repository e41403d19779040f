/*
 * Turns the PC-games records into compact JSON text and reads them back from parsed values.
 * Writing goes through Members, which appends straight to the caller's string; the `_to_json`
 * functions parse that same text, so both forms come from one writer. Reading goes through
 * take_record, which walks an object's members while VT_FIELD picks the `take` overload by the
 * field's type, and the first refused member ends it. A field's name stands once in the writer and
 * once in the reader, so a new field needs a line in both.
 */
#include "pcgames/records.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <ostream>

namespace vt::pcgames {
namespace {

// The writer: each member after the first gets its comma first.
class Members {
  public:
    // `first` false puts a comma before the very first member as well, for a string that already
    // holds some. The string is held by reference and must outlive the writer.
    explicit Members(std::string& out, bool first = true) : out_(out), first_(first) {}

    void text(std::string_view name, std::string_view value) {
        key(name);
        json::append_string(out_, value);
    }
    void maybe_text(std::string_view name, const std::optional<std::string>& value) {
        if (value)
            text(name, *value);
        else
            null(name);
    }
    void flag(std::string_view name, bool value) {
        key(name);
        json::append_bool(out_, value);
    }
    template <class Int> void integer(std::string_view name, Int value) {
        key(name);
        // A 64-bit integer takes at most 20 characters, sign included, so the conversion always
        // fits and its error code needs no look.
        char digits[24];
        auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        out_.append(digits, end);
    }
    // An optional would match the template above too; this one is more specialized, so it is
    // chosen, and `*value` then goes to the plain one.
    template <class Int> void integer(std::string_view name, const std::optional<Int>& value) {
        if (value)
            integer(name, *value);
        else
            null(name);
    }
    // The shortest text that reads back the same, with a fraction (100.0), as json::dump writes
    // it; null for none and for a value that isn't finite. The dump's own conversion, without
    // a serializer made for each number: a progress post writes two.
    void real(std::string_view name, const std::optional<double>& value) {
        // Tested before key(), since null() writes the key itself: the other order would write the
        // name twice.
        if (!value || !std::isfinite(*value)) return null(name);
        key(name);
        std::array<char, 64> digits; // the serializer's own buffer size
        char* end =
            nlohmann::detail::to_chars(digits.data(), digits.data() + digits.size(), *value);
        // The conversion writes no terminator, so the returned end is the only mark of where the
        // number stops.
        out_.append(digits.data(), end);
    }

  private:
    // The name goes in unescaped, so it must be a plain literal without quotes or backslashes;
    // only text values pass through json::append_string.
    void key(std::string_view name) {
        if (!first_) out_ += ',';
        first_ = false;
        out_ += '"';
        out_ += name;
        out_ += "\":";
    }
    void null(std::string_view name) {
        key(name);
        out_ += "null";
    }

    std::string& out_;
    bool first_;
};

// Json::parse throws on malformed text, so the writers must keep their commas, quotes and braces
// right.
Json parsed(std::string text) {
    return Json::parse(text);
}

// The readers of one member: nothing when it was taken, else why it can't be.
using Why = std::optional<std::string>;

Why wrong(std::string_view name, std::string_view what) {
    return fmt::format("`{}` is not {}", name, what);
}

// The type is tested first because get_ref throws on another type. The text is moved, not copied,
// so the member no longer holds it afterwards.
Why take(Json& v, std::string_view name, std::string& out) {
    if (!v.is_string()) return wrong(name, "a string");
    out = std::move(v.get_ref<std::string&>());
    return std::nullopt;
}

// Null leaves `out` as it was. In a fresh record that is none, so a null and a missing key read
// the same.
Why take(Json& v, std::string_view name, std::optional<std::string>& out) {
    if (v.is_null()) return std::nullopt;
    if (!v.is_string()) return wrong(name, "a string or null");
    out = std::move(v.get_ref<std::string&>());
    return std::nullopt;
}

// Only a value that isn't a string is refused. "paused" becomes JobStatus::paused, while
// "waiting", which the enum lacks, is accepted and kept as text.
template <class Code, std::size_t N, const std::array<std::string_view, N>& Texts>
Why take(Json& v, std::string_view name, Coded<Code, N, Texts>& out) {
    if (!v.is_string()) return wrong(name, "a string");
    out = Coded<Code, N, Texts>(v.get_ref<const std::string&>());
    return std::nullopt;
}

Why take(Json& v, std::string_view name, bool& out) {
    if (!v.is_boolean()) return wrong(name, "true or false");
    out = v.get<bool>();
    return std::nullopt;
}

// Whole numbers are accepted too: 100 is read as 100.0.
Why take(Json& v, std::string_view name, std::optional<double>& out) {
    if (v.is_null()) return std::nullopt;
    if (!v.is_number()) return wrong(name, "a number or null");
    out = v.get<double>();
    return std::nullopt;
}

// -1 and 5.0 are both refused. The parser stores a non-negative integer as unsigned, but a Json
// made in code from a signed int counts as signed even when positive, and is refused here as well.
Why take(Json& v, std::string_view name, std::optional<std::uint64_t>& out) {
    if (v.is_null()) return std::nullopt;
    if (!v.is_number_unsigned()) return wrong(name, "a non-negative integer or null");
    out = v.get<std::uint64_t>();
    return std::nullopt;
}

Why take(Json& v, std::string_view name, std::int64_t& out) {
    // Must come before the integer test, which an unsigned value passes too. Without it
    // 9223372036854775808, one above the largest int64, would wrap to a negative number in the get
    // below.
    if (v.is_number_unsigned() &&
        v.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return fmt::format("`{}` is out of range", name);
    if (!v.is_number_integer()) return wrong(name, "an integer");
    out = v.get<std::int64_t>();
    return std::nullopt;
}

Why take(Json& v, std::string_view name, std::optional<std::int64_t>& out) {
    if (v.is_null()) return std::nullopt;
    // Read through the plain overload, so type and range are judged alike for both. `out` is set
    // only once that succeeded.
    std::int64_t n = 0;
    if (auto why = take(v, name, n)) return why;
    out = n;
    return std::nullopt;
}

// Reads an object member by member: `field` takes the known names and says false for the
// others, which are skipped whatever they hold.
template <class Record, class Field>
tl::expected<Record, std::string> take_record(Json& value, std::string_view record, Field field) {
    if (!value.is_object()) return tl::unexpected(fmt::format("{}: not an object", record));
    // Value-initialized, so a key that never comes keeps its field's default: none, false, 0 or an
    // empty text.
    Record r{};
    // `member` is a reference into `value`, which lets the readers move texts out of it.
    for (auto& [name, member] : value.items()) {
        Why why;
        field(r, std::string_view(name), member, why);
        // Gives, for example, "struct Game: `installed` is not true or false". Texts taken before
        // the refusal are gone from `value` already, so it isn't whole after a failure.
        if (why) return tl::unexpected(fmt::format("{}: {}", record, *why));
    }
    return r;
}

// Leans on the lambda's parameter names r, name, v and why, and its return leaves the lambda, so
// the later fields aren't compared. The member's own spelling is the JSON key: renaming a member
// changes what is read, and the writer's literal must follow.
#define VT_FIELD(member)                                                                           \
    if (name == #member) {                                                                         \
        why = take(v, name, r.member);                                                             \
        return;                                                                                    \
    }

} // namespace

std::ostream& operator<<(std::ostream& out, const StatusField& status) {
    return out << status.text();
}

std::ostream& operator<<(std::ostream& out, const ActionField& action) {
    return out << action.text();
}

// Leaves the braces to the caller, which can so place further members beside these; the three
// other append functions write their own. The order of the calls is the order in the text.
void append_game_members(std::string& out, const Game& g) {
    Members m(out);
    m.text("id", g.id);
    m.text("store", g.store);
    m.text("title", g.title);
    m.maybe_text("artCover", g.artCover);
    m.maybe_text("artSquare", g.artSquare);
    m.maybe_text("artLogo", g.artLogo);
    m.maybe_text("artBackground", g.artBackground);
    m.maybe_text("developer", g.developer);
    m.maybe_text("description", g.description);
    m.flag("installed", g.installed);
    m.maybe_text("installPath", g.installPath);
    m.integer("installSize", g.installSize);
    m.maybe_text("version", g.version);
    m.flag("updateAvailable", g.updateAvailable);
    m.flag("canRunOffline", g.canRunOffline);
    m.maybe_text("thirdParty", g.thirdParty);
    m.integer("storePlaytime", g.storePlaytime);
    m.maybe_text("storeUrl", g.storeUrl);
}

void append_download(std::string& out, const Download& d) {
    out += '{';
    Members m(out);
    m.text("store", d.store);
    m.text("id", d.id);
    m.text("title", d.title);
    m.maybe_text("art", d.art);
    // Coded::text gives back an unknown text as it was read, so it survives a read and a write.
    m.text("action", d.action.text());
    m.maybe_text("path", d.path);
    m.text("status", d.status.text());
    m.real("percent", d.percent);
    m.maybe_text("downloaded", d.downloaded);
    m.real("speed", d.speed);
    m.maybe_text("eta", d.eta);
    m.maybe_text("error", d.error);
    m.integer("size", d.size);
    m.integer("added", d.added);
    m.integer("finished", d.finished);
    out += '}';
}

void append_played(std::string& out, const Played& p) {
    out += '{';
    Members m(out);
    m.integer("last", p.last);
    m.integer("minutes", p.minutes);
    out += '}';
}

void append_gog_install(std::string& out, const GogInstall& i) {
    out += '{';
    Members m(out);
    m.text("path", i.path);
    m.maybe_text("version", i.version);
    m.integer("size", i.size);
    out += '}';
}

// The one place here that puts braces around a game's members; without them the text wouldn't
// parse.
Json game_to_json(const Game& game) {
    std::string out = "{";
    append_game_members(out, game);
    out += '}';
    return parsed(std::move(out));
}

// append_download has written the braces already, so the text is parsed as it is.
Json download_to_json(const Download& download) {
    std::string out;
    append_download(out, download);
    return parsed(std::move(out));
}

Json played_to_json(const Played& played) {
    std::string out;
    append_played(out, played);
    return parsed(std::move(out));
}

Json gog_install_to_json(const GogInstall& install) {
    std::string out;
    append_gog_install(out, install);
    return parsed(std::move(out));
}

// An empty object is a valid Game with all defaults: no key is demanded here, so a caller that
// needs an id must look for it.
tl::expected<Game, std::string> take_game(Json& value) {
    return take_record<Game>(value, "struct Game",
                             [](Game& r, std::string_view name, Json& v, Why& why) {
                                 VT_FIELD(id)
                                 VT_FIELD(store)
                                 VT_FIELD(title)
                                 VT_FIELD(artCover)
                                 VT_FIELD(artSquare)
                                 VT_FIELD(artLogo)
                                 VT_FIELD(artBackground)
                                 VT_FIELD(developer)
                                 VT_FIELD(description)
                                 VT_FIELD(installed)
                                 VT_FIELD(installPath)
                                 VT_FIELD(installSize)
                                 VT_FIELD(version)
                                 VT_FIELD(updateAvailable)
                                 VT_FIELD(canRunOffline)
                                 VT_FIELD(thirdParty)
                                 VT_FIELD(storePlaytime)
                                 VT_FIELD(storeUrl)
                             });
}

// `action` and `status` take the Coded overload. When the key is missing, the field has no code
// and an empty text.
tl::expected<Download, std::string> take_download(Json& value) {
    return take_record<Download>(value, "struct Download",
                                 [](Download& r, std::string_view name, Json& v, Why& why) {
                                     VT_FIELD(store)
                                     VT_FIELD(id)
                                     VT_FIELD(title)
                                     VT_FIELD(art)
                                     VT_FIELD(action)
                                     VT_FIELD(path)
                                     VT_FIELD(status)
                                     VT_FIELD(percent)
                                     VT_FIELD(downloaded)
                                     VT_FIELD(speed)
                                     VT_FIELD(eta)
                                     VT_FIELD(error)
                                     VT_FIELD(size)
                                     VT_FIELD(added)
                                     VT_FIELD(finished)
                                 });
}

// Both fields are plain integers, so a null is refused here, while a missing key gives 0.
tl::expected<Played, std::string> take_played(Json& value) {
    return take_record<Played>(value, "struct Played",
                               [](Played& r, std::string_view name, Json& v, Why& why) {
                                   VT_FIELD(last)
                                   VT_FIELD(minutes)
                               });
}

// `path` must be a string when it is there; `version` and `size` may also be null.
tl::expected<GogInstall, std::string> take_gog_install(Json& value) {
    return take_record<GogInstall>(value, "struct GogInstall",
                                   [](GogInstall& r, std::string_view name, Json& v, Why& why) {
                                       VT_FIELD(path)
                                       VT_FIELD(version)
                                       VT_FIELD(size)
                                   });
}

#undef VT_FIELD

// take_game moves texts out of what it reads, so a const value needs a deep copy first. A caller
// done with its value spares that copy by calling take_game itself.
tl::expected<Game, std::string> game_from_json(const Json& value) {
    Json copy = value;
    return take_game(copy);
}

tl::expected<Download, std::string> download_from_json(const Json& value) {
    Json copy = value;
    return take_download(copy);
}

tl::expected<Played, std::string> played_from_json(const Json& value) {
    Json copy = value;
    return take_played(copy);
}

// Works on a copy as well, so `value` stays whole even when the record is refused.
tl::expected<GogInstall, std::string> gog_install_from_json(const Json& value) {
    Json copy = value;
    return take_gog_install(copy);
}

} // namespace vt::pcgames
