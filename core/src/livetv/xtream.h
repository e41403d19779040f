// The Xtream Codes player interface: the account check and the server's clock offset, the live
// categories, and the live stream list read element by element into channels (no document of
// the whole list is built). User name and password travel path-encoded, and only in the
// provider's addresses: failure texts name the host alone.
#pragma once

#include "livetv/state.h"
#include "runtime/json.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vt::livetv {

// Category id to name.
using Categories = std::unordered_map<std::string, std::string>;

// What every address and channel of one load needs.
struct XtreamContext {
    std::string source_id;
    std::string base;       // the server without trailing "/"
    std::string user, pass; // path-encoded
    Categories categories;
};
XtreamContext xtream_context(const Source& source);

std::string account_url(const XtreamContext& x);
std::string action_url(const XtreamContext& x, std::string_view action);
std::string streams_url(const XtreamContext& x);
std::string stream_url(const XtreamContext& x, std::int64_t stream);
std::string xtream_guide_url(const XtreamContext& x);

// Answers in memory are capped here; the stream list goes through the cache with the files' cap.
inline constexpr std::uint64_t kXtreamAnswerBytes = 16ull << 20;

// One GET of the account address (with "&action=" and the name when given), parsed.
awaitable<tl::expected<Json, std::string>> xtream_call(std::shared_ptr<LiveTvState> state,
                                                       const XtreamContext& x,
                                                       std::optional<std::string_view> action);

// Whether user_info.auth refuses: the number 0 or a text reading as 0 ("0", "00", "-0").
bool xtream_refuses(const Json& account);
// server_info's time_now (read as UTC) minus timestamp_now in whole quarter hours, in ms; none
// when either is missing or unusable, or the offset is beyond 48 hours.
std::optional<std::int64_t> xtream_offset_ms(const Json& account);
Categories xtream_categories(const Json& reply);

// One element of the stream list as a channel whose texts go into texts; none when it can't be
// used.
std::optional<Channel> xtream_channel(const XtreamContext& x,
                                      const std::shared_ptr<ChannelTexts>& texts,
                                      const Json& element);

// The stream list read from its bytes (fed in steps) straight into channels.
class StreamListReader {
  public:
    explicit StreamListReader(const XtreamContext& x);
    ~StreamListReader();
    StreamListReader(const StreamListReader&) = delete;
    StreamListReader& operator=(const StreamListReader&) = delete;
    // The channels of a list (none for another JSON value), or false when the bytes aren't JSON.
    bool read_file(const fs::path& path);
    bool read_text(std::string_view text);
    std::vector<Channel> take();

  private:
    struct Handler;
    std::unique_ptr<Handler> h_;
};

// The channels and the one guide address of an Xtream account; serverOffsetMs of source set.
awaitable<LoadResult> load_xtream(std::shared_ptr<LiveTvState> state, Source& source, bool force);

inline constexpr std::string_view kNotXtream =
    "The provider sent something that isn't Xtream data.";
inline constexpr std::string_view kRefused =
    "The provider didn't accept that username and password.";
inline constexpr std::string_view kListUnreadable = "The provider's channel list couldn't be read.";

} // namespace vt::livetv
