// The extended M3U reader: a provider's playlist as the channels of one source and the guide
// addresses its header names. It never fails: what it can't use, it skips. It reads in steps
// (feed), so a playlist on disk is never held whole; parse_m3u reads a text at once.
#pragma once

#include "livetv/records.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vt::livetv {

struct M3uResult {
    std::vector<Channel> channels;
    std::vector<std::string> guide_urls;
    // The text began with "#EXTM3U" after white space, or held "#EXTINF" somewhere.
    bool playlist = false;
};

class M3uReader {
  public:
    explicit M3uReader(std::string source_id);
    ~M3uReader();
    M3uReader(const M3uReader&) = delete;
    M3uReader& operator=(const M3uReader&) = delete;
    // The whole text's length, before the first piece: the room for its channels is then made
    // once, from the first piece's share of entries, rather than grown piece by piece.
    void expect(std::size_t bytes);
    // The next bytes; a line may end in a later piece. Invalid UTF-8 reads as U+FFFD.
    void feed(std::string_view bytes);
    // The last line, then everything read.
    M3uResult finish();

  private:
    struct State;
    std::unique_ptr<State> s_;
};

M3uResult parse_m3u(std::string_view text, std::string source_id);

using Attributes = std::vector<std::pair<std::string, std::string>>;
// Every key="value" pair of one "#EXTM3U" or "#EXTINF" line: keys lower-cased, "&amp;" in
// values as "&", a later key replacing an earlier one.
Attributes parse_attributes(std::string_view line);
// Appends each comma-separated piece of value, trimmed, that begins with "http".
void add_guide_urls(std::vector<std::string>& urls, std::string_view value);
// The country a channel's group, "tvg-country" or guide id names, upper case.
std::optional<std::string> guess_channel_country(std::string_view group,
                                                 std::optional<std::string_view> country,
                                                 std::optional<std::string_view> tvg_id);
// Upper case, with GB as UK, USA as US and CAN as CA.
std::string country_code(std::string_view text);
// text with every "&amp;" as "&" (attribute values, catch-up templates).
std::string unescape_amp(std::string_view text);
// Unicode upper case (ASCII without tables).
std::string upper(std::string_view text);

} // namespace vt::livetv
