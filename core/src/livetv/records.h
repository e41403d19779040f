// Live TV's records: a source of the user (an M3U playlist or an Xtream Codes account) with its
// JSON reader and writer side by side, a guide programme's JSON, a loaded channel, and the names
// of the cache files a source owns.
#pragma once

#include "runtime/json.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vt::livetv {

// Unused fields of a kind stay empty (0 for the offset).
struct Source {
    std::string id;   // "s" + 12 lower-case hex digits when made here
    std::string kind; // exactly "xtream" for an Xtream account; anything else is a playlist
    std::string name;
    std::string url;
    std::string epgUrl;
    std::string server;
    std::string username;
    std::string password; // plain in memory; sealed by platform::protect in the JSON
    std::int64_t serverOffsetMs = 0;
    // "password" as it was read or sealed, and whether it is written back as it stands (it
    // opened, or it is sealed with a key that can't be used here): never re-sealed or lost.
    std::string stored_password;
    bool keep_stored = false;
    // The stored password is sealed but doesn't open here: password is empty, and nothing is
    // sent in its place. password_failure says why, for the source's error.
    bool password_unreadable = false;
    std::string_view password_failure;
};

// What a source whose saved password can't be opened says, in place of asking its provider:
// the key can't be read, or it can and the saved text doesn't open with it.
inline constexpr std::string_view kPasswordUnreadable =
    "Couldn't read the saved password: the key that protects passwords can't be read. Type the "
    "password again.";
inline constexpr std::string_view kPasswordDamaged =
    "Couldn't read the saved password: it's damaged or was saved on another account. Type the "
    "password again.";

bool is_xtream(const Source& source);

// All nine keys in field order; the password sealed (the empty one as ""). A password read from
// the JSON that can't be sealed now is written as it was read.
Json write_source(const Source& source);
// Seals the password once, for a source made here; the sentence why when it can't be protected.
tl::expected<void, std::string> seal_password(Source& source);
Json write_sources_value(const std::vector<Source>& sources);
// An object (unknown keys skipped) or an array of at most nine values by position; a text field
// must be a JSON text, the offset a JSON integer in range; "id", "kind" and "name" are required.
tl::expected<Source, std::string> read_source(const Json& value);
// Every element or the first failure.
tl::expected<std::vector<Source>, std::string> read_sources_value(const Json& value);
// A stored list as text, with a member name given twice in a source refused ("duplicate field").
tl::expected<std::vector<Source>, std::string> read_sources_text(std::string_view text);

struct Program {
    std::string title;
    std::optional<std::string> desc;
    std::int64_t start = 0;
    std::int64_t end = 0;
};
// "start", "end", "title" and "desc" (left out when there is none).
Json write_program(const Program& program);

// Sets and maps of texts that take a string_view for a lookup, so a reader asks without copying.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using TextSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;
template <class V> using TextMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;

// A guide's programmes a guide channel id, each list by start with no two equal starts.
using GuideMap = TextMap<std::vector<Program>>;
// A display name's key to the guide channel id that claimed it first.
using NameMap = TextMap<std::string>;
// Positions in a guide list, a guide channel id.
using HockeyIndex = TextMap<std::vector<std::uint32_t>>;

using Headers = std::vector<std::pair<std::string, std::string>>;

// The texts of one load's channels, end to end in one block that grows by doubling; a channel
// names its texts by offset, so a list of 100,000 channels costs a few allocations, and the
// block's pages are mapped in large steps rather than one fault at a time.
class ChannelTexts {
  public:
    // A text of the block; `size == kAbsent` stands for no text.
    struct Ref {
        std::uint32_t at = 0;
        std::uint32_t size = kAbsent;
        bool present() const { return size != kAbsent; }
    };
    static constexpr std::uint32_t kAbsent = 0xFFFFFFFF;

    explicit ChannelTexts(std::string source_id, std::size_t expected_bytes = 0);
    ~ChannelTexts();
    ChannelTexts(const ChannelTexts&) = delete;
    ChannelTexts& operator=(const ChannelTexts&) = delete;

    const std::string& source_id() const { return source_id_; }
    std::string_view get(Ref r) const {
        return r.present() ? std::string_view(data_ + r.at, r.size) : std::string_view();
    }
    // Appends text; absent when the block would pass 4 GiB (files are capped far below). Inline:
    // a playlist's reader adds several texts a channel.
    Ref add(std::string_view text) {
        if (size_ + text.size() >= kAbsent) return {};
        char* at = room(text.size());
        if (!text.empty()) std::memcpy(at, text.data(), text.size());
        const Ref r{static_cast<std::uint32_t>(size_), static_cast<std::uint32_t>(text.size())};
        size_ += text.size();
        return r;
    }
    // add(text), for a text whose buffer may be read up to readable, past its end: one of up to
    // 64 bytes is then copied in one fixed 64-byte step into the block's spare room, with no
    // call and no branch on its length (a playlist's reader adds six texts an entry).
    Ref add_near(std::string_view text, const char* readable) {
        if (text.size() <= kNear && readable - text.data() >= std::ptrdiff_t{kNear} &&
            capacity_ - size_ >= kNear && size_ + kNear < kAbsent) {
            std::memcpy(data_ + size_, text.data(), kNear);
            const Ref r{static_cast<std::uint32_t>(size_), static_cast<std::uint32_t>(text.size())};
            size_ += text.size();
            return r;
        }
        return add(text);
    }
    static constexpr std::size_t kNear = 64;
    // Appends text with every "&amp;" as "&".
    Ref add_unescaped(std::string_view text);
    // The block's length, and a cut back to an earlier one (texts of a channel that was dropped).
    std::size_t size() const { return size_; }
    void truncate(std::size_t size) {
        if (size < size_) size_ = size;
    }
    void reserve(std::size_t bytes);
    // Room for n more bytes, growing by doubling.
    void make_room(std::size_t n) { room(n); }

  private:
    char* room(std::size_t n) {
        if (size_ + n > capacity_) grow(n);
        return data_ + size_;
    }
    void grow(std::size_t n);
    std::string source_id_;
    char* data_ = nullptr;
    std::size_t size_ = 0, capacity_ = 0;
};

// An optional text in one pointer, for a field most records leave absent: a std::optional
// string would be 40 bytes of each of 100,000 channels.
class OptionalText {
  public:
    OptionalText() = default;
    OptionalText(const OptionalText& other) : text_(copy(other)) {}
    OptionalText(OptionalText&&) noexcept = default;
    OptionalText& operator=(const OptionalText& other) {
        if (this != &other) text_ = copy(other);
        return *this;
    }
    OptionalText& operator=(OptionalText&&) noexcept = default;
    OptionalText& operator=(std::string text) {
        text_ = std::make_unique<std::string>(std::move(text));
        return *this;
    }

    bool has_value() const { return text_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    const std::string& operator*() const { return *text_; }
    const std::string* operator->() const { return text_.get(); }
    std::string value_or(std::string_view fallback) const {
        return text_ ? *text_ : std::string(fallback);
    }
    void reset() { text_.reset(); }

  private:
    static std::unique_ptr<std::string> copy(const OptionalText& other) {
        return other.text_ ? std::make_unique<std::string>(*other.text_) : nullptr;
    }
    std::unique_ptr<std::string> text_;
};

// One live TV channel: its texts live in the block of the load that made it.
class Channel {
  public:
    using Ref = ChannelTexts::Ref;
    using HeaderViews = std::vector<std::pair<std::string_view, std::string_view>>;

    Channel() = default;
    explicit Channel(std::shared_ptr<ChannelTexts> texts) : texts_(std::move(texts)) {}

    // "<source id>:<12 hex>" for playlists, "<source id>:<stream number>" for Xtream streams.
    std::string id() const;
    // Appends id() to out, for the writers that make one text of many channels.
    void append_id(std::string& out) const;
    // Whether id() would be text, without making it.
    bool has_id(std::string_view text) const;
    std::string_view sourceId() const;
    std::string_view name() const { return get(name_); }
    std::string_view group() const { return get(group_); }
    std::string_view url() const { return get(url_); }
    std::optional<std::string_view> logo() const { return opt(logo_); }
    std::optional<std::string_view> tvgId() const { return opt(tvg_id_); }
    std::optional<std::string_view> number() const { return opt(number_); }
    std::optional<std::string_view> catchupType() const { return opt(catchup_type_); }
    std::optional<std::string_view> catchupSource() const { return opt(catchup_source_); }
    std::optional<std::string_view> country() const { return opt(country_); }
    std::int64_t catchupDays() const { return catchup_days_; } // 0 to 7
    std::optional<std::int64_t> streamId() const {
        return has_stream_id_ ? std::optional<std::int64_t>(key_) : std::nullopt;
    }
    // Request headers for playing; a name at most once.
    HeaderViews headers() const;

    // Set by the loaders.
    Ref name_, group_, url_, logo_, tvg_id_, number_, catchup_type_, catchup_source_, country_;
    Ref headers_;           // "name\0value\0" pairs end to end
    std::uint64_t key_ = 0; // the 48-bit digest of "url|name", or the stream number
    std::int8_t catchup_days_ = 0;
    bool has_stream_id_ = false;

    // The key of the channel's programmes in the guide; set by the matching after a load.
    OptionalText guideKey;

  private:
    std::string_view get(Ref r) const { return texts_ ? texts_->get(r) : std::string_view(); }
    std::optional<std::string_view> opt(Ref r) const {
        if (!r.present()) return std::nullopt;
        return get(r);
    }
    std::shared_ptr<ChannelTexts> texts_;
};

// The pages of [data, data + size) not mapped yet mapped now, a call a run of them, rather than
// by a fault each on first touch; a hint that can't fail the caller.
void prefault(void* data, std::size_t size);

// Whether id has the form every id made here has: "s" and 12 lower-case hex digits. Cache file
// names are made only from such ids, so no stored text reaches a path.
bool is_cache_id(std::string_view id);
// "<id>.m3u", "<id>-streams.json", "<id>-guide-<12 hex of the URL's SHA-256>.xml"; nothing for
// an id that is not a cache id.
std::optional<std::string> playlist_file(std::string_view id);
std::optional<std::string> streams_file(std::string_view id);
std::optional<std::string> guide_file(std::string_view id, std::string_view guide_url);
// Whether name is one of the cache files of id.
bool is_file_of(std::string_view name, std::string_view id);

} // namespace vt::livetv
