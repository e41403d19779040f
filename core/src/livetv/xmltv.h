// The XMLTV guide reader: a guide document as the programmes of the wanted channels inside a
// window, and the display names that name wanted channels. Guides run to gigabytes, so the
// reader is a pull tokenizer fed in pieces (a piece may end anywhere, inside a tag, a reference
// or a character): it keeps one open tag or text run at a time, never the document. It reads
// only channel/display-name and programme/title/desc; everything else is skipped. It never
// fails: malformed markup (an end tag that doesn't match, more than 256 open elements, a tag or
// text run over 1 MiB) ends the reading with what was finished before it. No DTD, no entity
// beyond XML's five, nothing fetched.
#pragma once

#include "livetv/records.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vt::livetv {

struct GuideWanted {
    TextSet ids;  // guide ids the channels carry (tvg-id)
    TextSet keys; // name keys of the channels' names
    std::int64_t from = 0, to = 0;
};

struct XmltvResult {
    GuideMap programmes;
    NameMap names;
};

// What one guide may hold before later programmes are skipped.
inline constexpr std::size_t kMaxProgrammesPerChannel = 50'000;
inline constexpr std::size_t kMaxProgrammesPerGuide = 5'000'000;
inline constexpr std::size_t kMaxTitleChars = 1'000;
inline constexpr std::size_t kMaxDescChars = 400;

class XmltvReader {
  public:
    explicit XmltvReader(const GuideWanted& wanted);
    ~XmltvReader();
    XmltvReader(const XmltvReader&) = delete;
    XmltvReader& operator=(const XmltvReader&) = delete;

    // The next bytes of the document; nothing once the reading has stopped.
    void feed(std::string_view bytes);
    // Whether malformed markup stopped the reading (later bytes aren't looked at).
    bool stopped() const;
    // The end of the document: the lists sorted by start, repeated starts dropped.
    XmltvResult finish();

  private:
    struct State;
    std::unique_ptr<State> s_;
};

XmltvResult read_xmltv(std::string_view document, const GuideWanted& wanted);
// The cache file read in 1 MiB steps; what was read when it can't be read to its end.
XmltvResult read_xmltv_file(const std::filesystem::path& path, const GuideWanted& wanted);

// An XMLTV time ("20240305200000 +0100"; 12 digits take seconds 0) as Unix ms; none when it
// isn't a real date and time or its "+hhmm"/"-hhmm" zone has other than digits.
std::optional<std::int64_t> parse_xmltv_time(std::string_view text);

// The value of attribute name in a start tag's inside (the bytes between "<" and ">"), with
// references resolved; none when no attribute has the name or its value can't be read.
std::optional<std::string> xml_attribute(std::string_view tag, std::string_view name);
// Appends raw (UTF-8 with the five entities and character references) resolved to out; false,
// with out as it was, when raw isn't valid UTF-8 or holds another reference.
bool resolve_references(std::string_view raw, std::string& out);

} // namespace vt::livetv
