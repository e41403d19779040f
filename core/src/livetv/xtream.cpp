/*
 * Turns an account on an Xtream server into channels. load_xtream asks for the account, then the
 * categories, then the stream list, which a SAX handler cuts down to the few members Mapper needs
 * before Mapper makes each channel. The categories must be in the context before the list is
 * parsed, because a channel's group is looked up there. A failed account call or stream list ends
 * the load, while failed categories merely leave the channels in "Other". One Mapper serves a
 * whole list, so repeated group and country texts are shared through its map.
 */
#include "livetv/xtream.h"

#include "http/client.h"
#include "livetv/fetch.h"
#include "livetv/m3u.h"
#include "runtime/lenient.h"
#include "runtime/text.h"

#include <date/date.h>
#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <iterator>
#include <sstream>

namespace vt::livetv {
namespace {

// The members of a stream element the mapping reads.
enum Field {
    stream_id,
    name,
    stream_icon,
    epg_channel_id,
    category_id,
    num,
    tv_archive,
    tv_archive_duration,
    kFieldCount
};
// In the order of Field: field_of returns a position in this array, and that position then indexes
// Fields.
constexpr std::array<std::string_view, kFieldCount> kFieldNames = {
    "stream_id",   "name", "stream_icon", "epg_channel_id",
    "category_id", "num",  "tv_archive",  "tv_archive_duration"};
using Fields = std::array<Json, kFieldCount>; // null where absent

// Compares exactly, case included; callers must check for -1 before they index with the result.
int field_of(std::string_view key) {
    for (int i = 0; i < kFieldCount; ++i)
        if (kFieldNames[i] == key) return i;
    return -1;
}

// A JSON integer in the signed 64-bit range.
std::optional<std::int64_t> json_integer(const Json& v) {
    // The unsigned case comes first because is_number_integer() is also true for unsigned values,
    // and reading one above the signed maximum as int64 would turn it negative.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    return std::nullopt;
}

// An id may arrive as 123 or as "123". A fraction such as 1.5 gives none, since json_integer takes
// integers alone.
std::optional<std::int64_t> stream_number(const Json& v) {
    if (v.is_string()) return text::exact_integer(v.get_ref<const std::string&>());
    return json_integer(v);
}

// The channel of one element's fields; group and country texts interned by the caller's map.
struct Mapper {
    // Held by reference, so the context has to outlive the mapper.
    const XtreamContext& x;
    std::shared_ptr<ChannelTexts> texts;
    ChannelTexts::Ref other;
    std::unordered_map<std::string, ChannelTexts::Ref> interned;

    // other is made from texts, so texts must stay declared before it; t has been moved from by
    // then.
    Mapper(const XtreamContext& context, std::shared_ptr<ChannelTexts> t)
        : x(context), texts(std::move(t)), other(texts->add("Other")) {}

    ChannelTexts::Ref intern(const std::string& text) {
        if (auto it = interned.find(text); it != interned.end()) return it->second;
        const auto r = texts->add(text);
        // The cap bounds this map, not the channels: past 4096 entries a new text is still added
        // to texts, but it isn't remembered and is added again the next time it comes.
        if (interned.size() < 4096) interned.emplace(text, r);
        return r;
    }

    std::optional<Channel> map(const Fields& f) {
        // An id and a name are the two things a channel can't do without; whatever else is missing
        // only leaves its member unset or at a default.
        const auto number = stream_number(f[stream_id]);
        if (!number) return std::nullopt;
        auto title = lenient::value_text(f[name]);
        if (!title) return std::nullopt;
        Channel c(texts);
        // A negative id keeps its bits, so -1 becomes 2^64-1 as the key, while the address below
        // is written from the signed number.
        c.key_ = static_cast<std::uint64_t>(*number);
        c.has_stream_id_ = true;
        c.name_ = texts->add(*title);
        c.group_ = other;
        // Views either this literal or a name inside x.categories, both of which outlive the call
        // to guess_channel_country.
        std::string_view group = "Other";
        if (auto id = lenient::value_text(f[category_id]))
            if (auto it = x.categories.find(*id); it != x.categories.end()) {
                c.group_ = intern(it->second);
                group = it->second;
            }
        std::optional<std::string> tvg_id = lenient::value_text(f[epg_channel_id]);
        if (tvg_id) c.tvg_id_ = texts->add(*tvg_id);
        if (auto code = guess_channel_country(group, std::nullopt, tvg_id))
            c.country_ = intern(*code);
        // The prefix admits http and https alike; a relative path or another scheme leaves the
        // channel without a logo.
        if (auto icon = lenient::value_text(f[stream_icon]); icon && icon->starts_with("http"))
            c.logo_ = texts->add(*icon);
        c.url_ = texts->add(stream_url(x, *number));
        if (auto n = lenient::value_text(f[num])) c.number_ = texts->add(*n);
        // An empty optional compares unequal to "1", so a missing flag means no catch-up.
        if (lenient::value_text(f[tv_archive]) == "1") {
            static constexpr std::string_view kType = "xtream";
            c.catchup_type_ = intern(std::string(kType));
            // One day stands when the duration is missing or isn't an integer.
            std::int64_t days = 1;
            if (auto d = lenient::value_text(f[tv_archive_duration]))
                days = text::exact_integer(text::trim(*d)).value_or(1);
            // Clamped before it is narrowed: 30 becomes 7 and -3 becomes 0, whereas 300 cast
            // straight to int8 would come out as 44.
            c.catchup_days_ = static_cast<std::int8_t>(std::clamp<std::int64_t>(days, 0, 7));
        }
        return c;
    }
};

} // namespace

// Leaves categories empty; load_xtream fills them in once the server has answered.
XtreamContext xtream_context(const Source& source) {
    XtreamContext x;
    x.source_id = source.id;
    x.base = source.server;
    // Takes off every trailing slash, since the address builders put their own "/" after base.
    while (x.base.ends_with('/'))
        x.base.pop_back();
    // Encoded once here. The builders insert both texts as they are, so encoding them again there
    // would escape the percent signs.
    x.user = http::encode_path(source.username);
    x.pass = http::encode_path(source.password);
    return x;
}

std::string account_url(const XtreamContext& x) {
    return fmt::format("{}/player_api.php?username={}&password={}", x.base, x.user, x.pass);
}
// Can append with "&" because account_url already holds the "?" and two parameters.
std::string action_url(const XtreamContext& x, std::string_view action) {
    return fmt::format("{}&action={}", account_url(x), action);
}
std::string streams_url(const XtreamContext& x) {
    return action_url(x, "get_live_streams");
}
std::string stream_url(const XtreamContext& x, std::int64_t stream) {
    return fmt::format("{}/live/{}/{}/{}.ts", x.base, x.user, x.pass, stream);
}
std::string xtream_guide_url(const XtreamContext& x) {
    return fmt::format("{}/xmltv.php?username={}&password={}", x.base, x.user, x.pass);
}

// x is a reference and action a view, so the caller keeps what they refer to alive until the call
// has finished.
awaitable<tl::expected<Json, std::string>> xtream_call(std::shared_ptr<LiveTvState> state,
                                                       const XtreamContext& x,
                                                       std::optional<std::string_view> action) {
    auto limits = limits_of(*state);
    // Takes the smaller of the two, so a state whose own limit is lower keeps it.
    limits.max_bytes = std::min(limits.max_bytes, kXtreamAnswerBytes);
    // Named before the await: a conditional's temporaries inside co_await are destroyed twice
    // by this compiler.
    std::string url = action ? action_url(x, *action) : account_url(x);
    auto body = co_await fetch(std::move(url), limits);
    if (!body) co_return tl::unexpected(std::move(body.error()));
    // Any JSON value passes here, whatever its shape; the functions that read the answer cope with
    // missing or unexpected members.
    auto value = http::parse_json(*body);
    if (!value) co_return tl::unexpected(std::string(kNotXtream));
    co_return std::move(*value);
}

// Only an explicit zero refuses. A missing user_info or auth, a boolean or a fraction counts as
// accepted.
bool xtream_refuses(const Json& account) {
    const Json* info = lenient::member(account, "user_info");
    const Json* auth = info ? lenient::member(*info, "auth") : nullptr;
    if (!auth) return false;
    if (auto n = json_integer(*auth)) return *n == 0;
    if (auth->is_string()) {
        std::string_view t = auth->get_ref<const std::string&>();
        // Drops one sign at most, then wants at least one digit and nothing but zeros: "-0" and
        // "00" refuse, while "", "+" and "0.0" don't.
        if (t.starts_with('+') || t.starts_with('-')) t.remove_prefix(1);
        return !t.empty() && t.find_first_not_of('0') == std::string_view::npos;
    }
    return false;
}

std::optional<std::int64_t> xtream_offset_ms(const Json& account) {
    const Json* info = lenient::member(account, "server_info");
    if (!info) return std::nullopt;
    const Json* time_now = lenient::member(*info, "time_now");
    const Json* stamp = lenient::member(*info, "timestamp_now");
    if (!time_now || !time_now->is_string() || !stamp) return std::nullopt;
    // A timestamp sent as text isn't read, so it gives no offset.
    const auto seconds = json_integer(*stamp);
    // Beyond the years the date library reads, the difference means nothing (and could wrap).
    constexpr std::int64_t kCalendar = 1'000'000'000'000; // about 31,700 years
    if (!seconds || *seconds > kCalendar || *seconds < -kCalendar) return std::nullopt;
    std::istringstream in(time_now->get<std::string>());
    date::sys_seconds when{};
    in >> date::parse("%Y-%m-%d %H:%M:%S", when);
    // Text left after the seconds makes the time unusable. fail() is asked first because peek() at
    // the end of the stream may itself set the fail bit.
    if (in.fail() || in.peek() != std::char_traits<char>::eof()) return std::nullopt;
    // Rounding to 900 seconds absorbs the small gap between the two clock readings: 14:00:07
    // against a timestamp of 12:00:05 UTC differs by 7202 s, about 8.002 quarters, so 8 quarters
    // or 7,200,000 ms.
    const double quarters =
        std::round(static_cast<double>(when.time_since_epoch().count() - *seconds) / 900.0);
    // An offset beyond two days is no clock of a server in any time zone.
    if (!(std::fabs(quarters) <= 48 * 4)) return std::nullopt;
    return static_cast<std::int64_t>(quarters) * 900'000;
}

// A reply that isn't an array gives an empty map. When an id comes twice, the later name wins.
Categories xtream_categories(const Json& reply) {
    Categories out;
    if (!reply.is_array()) return out;
    for (const auto& element : reply) {
        // Ids go through value_text here as they do in Mapper::map, so both sides of the lookup
        // have the same form.
        auto id = lenient::value_text(element, "category_id");
        auto name = lenient::value_text(element, "category_name");
        if (id && name) out[*id] = std::move(*name);
    }
    return out;
}

std::optional<Channel> xtream_channel(const XtreamContext& x,
                                      const std::shared_ptr<ChannelTexts>& texts,
                                      const Json& element) {
    if (!element.is_object()) return std::nullopt;
    Fields f;
    for (auto it = element.begin(); it != element.end(); ++it)
        if (const int i = field_of(it.key()); i >= 0) f[i] = *it;
    // A fresh mapper for each call adds "Other" anew and remembers no texts between elements,
    // which is why the list reader keeps a single one.
    Mapper mapper(x, texts);
    return mapper.map(f);
}

// SAX events of the list: each element's own members that the mapping reads are kept as small
// values; anything deeper is passed over.
struct StreamListReader::Handler : nlohmann::json_sax<Json> {
    explicit Handler(const XtreamContext& x)
        : mapper(x, std::make_shared<ChannelTexts>(x.source_id)) {}

    Mapper mapper;
    std::vector<Channel> channels;
    std::size_t depth = 0;   // containers open
    bool list = false;       // the top value is an array
    bool in_element = false; // an object directly in the list
    int field = -1;          // the member of the element whose value comes next
    Fields fields;

    // Depth 2 is the level of an element's own members: the list is 1, the element 2. Clearing
    // field uses up the key, so a value is stored once at most.
    bool scalar(Json v) {
        if (in_element && depth == 2 && field >= 0) fields[field] = std::move(v);
        field = -1;
        return true;
    }
    bool null() override { return scalar(Json()); }
    bool boolean(bool v) override { return scalar(Json(v)); }
    bool number_integer(number_integer_t v) override { return scalar(Json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return scalar(Json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return scalar(Json(v)); }
    // The parser lets its string be moved from, so a kept text isn't copied and a skipped one
    // never becomes a Json value.
    bool string(string_t& v) override {
        if (in_element && depth == 2 && field >= 0) fields[field] = std::move(v);
        field = -1;
        return true;
    }
    bool binary(binary_t&) override { return scalar(Json()); }
    // A member holding a container reads as absent, as a later member of the same name does.
    void container_value() {
        if (in_element && depth == 2 && field >= 0) fields[field] = Json();
        field = -1;
    }
    bool start_object(std::size_t) override {
        // Has to run before depth grows, because it tests for the level that holds the member.
        container_value();
        if (depth == 1 && list) {
            in_element = true;
            // Starts from nulls, so a member this element lacks can't keep the previous element's
            // value.
            fields = Fields{};
        }
        ++depth;
        return true;
    }
    bool key(string_t& k) override {
        // In [{"num":5,"info":{"name":"x"}}] the inner name comes at depth 3 and gives -1, so it
        // can't pass for the channel's name.
        field = in_element && depth == 2 ? field_of(k) : -1;
        return true;
    }
    bool end_object() override {
        --depth;
        // Back at depth 1 the element itself has closed; an object nested in it closes to 2 or
        // more. An element that map() turns down is dropped without failing the list.
        if (depth == 1 && in_element) {
            in_element = false;
            if (auto c = mapper.map(fields)) channels.push_back(std::move(*c));
        }
        return true;
    }
    bool start_array(std::size_t) override {
        container_value();
        if (depth == 0) list = true;
        ++depth;
        return true;
    }
    bool end_array() override {
        --depth;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        // Ends the parse with false; channels finished before the error stay in the vector.
        return false;
    }
};

// The handler's depth and list flag aren't reset between reads, so a reader is good for one read.
// x must outlive it.
StreamListReader::StreamListReader(const XtreamContext& x) : h_(std::make_unique<Handler>(x)) {}
// Defined here because unique_ptr needs the complete Handler to delete it.
StreamListReader::~StreamListReader() = default;

namespace {

// The bytes of a file in steps, as an input iterator for the JSON reader.
struct FileBytes {
    int fd = -1;
    std::vector<char> buffer = std::vector<char>(1u << 20);
    std::size_t at = 0, size = 0;
    bool failed = false;
    // False means either the end or a read error; failed tells them apart. A read interrupted by a
    // signal is tried again.
    bool fill() {
        at = size = 0;
        while (true) {
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) failed = true;
            if (n <= 0) return false;
            size = static_cast<std::size_t>(n);
            return true;
        }
    }
};

struct ByteIterator {
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;
    // Copies share one FileBytes and so one position, which makes this a single pass.
    FileBytes* f = nullptr; // null at the end
    reference operator*() const { return f->buffer[f->at]; }
    ByteIterator& operator++() {
        // Turning null after the last byte is what makes the iterator equal to the default-built
        // end.
        if (++f->at == f->size && !f->fill()) f = nullptr;
        return *this;
    }
    ByteIterator operator++(int) {
        auto before = *this;
        ++*this;
        return before;
    }
    bool operator==(const ByteIterator& o) const { return f == o.f; }
};

} // namespace

bool StreamListReader::read_file(const fs::path& path) {
    FileBytes bytes;
    // O_NOFOLLOW makes the open fail when the path's last part is a symbolic link.
    bytes.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (bytes.fd < 0) return false;
    // The first block is loaded up front, since dereferencing needs a byte in the buffer. An empty
    // file starts out equal to end and fails as JSON.
    ByteIterator begin{bytes.fill() ? &bytes : nullptr}, end{};
    // A read error looks like the end to the parser, so failed is checked too, in case the bytes
    // up to there were complete JSON.
    const bool ok = Json::sax_parse(begin, end, h_.get()) && !bytes.failed;
    ::close(bytes.fd);
    return ok;
}

bool StreamListReader::read_text(std::string_view text) {
    return Json::sax_parse(text.begin(), text.end(), h_.get());
}

// Moves the channels out, so it is called once, after the read.
std::vector<Channel> StreamListReader::take() {
    return std::move(h_->channels);
}

awaitable<LoadResult> load_xtream(std::shared_ptr<LiveTvState> state, Source& source, bool force) {
    // Returns before any request goes out.
    if (source.password_unreadable) co_return tl::unexpected(std::string(source.password_failure));
    XtreamContext x = xtream_context(source);
    auto account = co_await xtream_call(state, x, std::nullopt);
    if (!account) co_return tl::unexpected(std::move(account.error()));
    if (xtream_refuses(*account)) co_return tl::unexpected(std::string(kRefused));
    // Without a usable offset the source keeps the one it had.
    if (auto offset = xtream_offset_ms(*account)) source.serverOffsetMs = *offset;
    if (auto categories = co_await xtream_call(state, x, "get_live_categories"))
        x.categories = xtream_categories(*categories);

    std::vector<Channel> channels;
    bool read = false;
    if (const auto name = streams_file(source.id)) {
        auto file = co_await cached_fetch(state, *name, streams_url(x), force);
        if (!file) co_return tl::unexpected(std::move(file.error()));
        // Captures this coroutine's locals by reference; they live in its frame, which stays in
        // place while the co_await below is pending.
        auto parse = [&] {
            StreamListReader reader(x);
            const bool ok = reader.read_file(*file);
            channels = reader.take();
            return ok;
        };
        read = co_await async::run_blocking(std::move(parse));
    } else {
        // An id written by hand names no file of ours.
        auto bytes = co_await fetch(streams_url(x), limits_of(*state));
        if (!bytes) co_return tl::unexpected(std::move(bytes.error()));
        auto parse = [&] {
            StreamListReader reader(x);
            const bool ok = reader.read_text(*bytes);
            channels = reader.take();
            return ok;
        };
        read = co_await async::run_blocking(std::move(parse));
    }
    // Channels read before a break in the list are discarded here. JSON that isn't an array passes
    // and loads as no channels.
    if (!read) co_return tl::unexpected(std::string(kListUnreadable));
    Loaded loaded{std::move(channels), {}};
    // A guide address set on the source takes the place of the server's own.
    loaded.guide_urls.push_back(text::is_blank(source.epgUrl) ? xtream_guide_url(x)
                                                              : source.epgUrl);
    co_return loaded;
}

} // namespace vt::livetv
