// A guide as the XMLTV reader reads it: any bytes read without a fault, the same document fed
// in pieces of sizes the input picks gives the same maps, and every list keeps the reader's
// promises (by start, no start twice, titles and descriptions within their caps).
#include "fuzz_input.h"

#include "livetv/xmltv.h"
#include "runtime/utf8.h"

#include <limits>
#include <map>
#include <string>

namespace {

using namespace vt::livetv;

std::string render(const XmltvResult& r) {
    std::string out;
    const std::map<std::string, std::vector<Program>> sorted(r.programmes.begin(),
                                                             r.programmes.end());
    for (const auto& [id, list] : sorted) {
        out += id + '\0';
        for (const auto& p : list)
            out += std::to_string(p.start) + ' ' + std::to_string(p.end) + ' ' + p.title + '\0' +
                   (p.desc ? "d" + *p.desc : "-") + '\0';
    }
    const std::map<std::string, std::string> names(r.names.begin(), r.names.end());
    for (const auto& [key, id] : names)
        out += key + '=' + id + '\0';
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = vt::fuzz::text(data, size);
    GuideWanted wanted;
    wanted.ids = {"a", "b.uk", "one&two"};
    wanted.keys = {"cnn", "bbcone"};
    wanted.from = std::numeric_limits<std::int64_t>::min();
    wanted.to = std::numeric_limits<std::int64_t>::max();
    const auto whole = read_xmltv(text, wanted);

    XmltvReader reader(wanted);
    for (std::size_t at = 0, i = 0; at < size; ++i) {
        const std::size_t piece = 1 + data[i % size] % 17;
        reader.feed(text.substr(at, piece));
        at += piece;
    }
    if (render(reader.finish()) != render(whole)) vt::fuzz::fail("pieces give other maps");

    for (const auto& [id, list] : whole.programmes) {
        if (!vt::utf8::valid(id)) vt::fuzz::fail("an id that isn't UTF-8");
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i > 0 && list[i - 1].start >= list[i].start) vt::fuzz::fail("a list out of order");
            if (vt::utf8::count_chars(list[i].title) > kMaxTitleChars ||
                (list[i].desc && vt::utf8::count_chars(*list[i].desc) > kMaxDescChars))
                vt::fuzz::fail("a text beyond its cap");
            if (!vt::utf8::valid(list[i].title)) vt::fuzz::fail("a title that isn't UTF-8");
        }
    }
    for (const auto& [key, id] : whole.names)
        if (key.empty()) vt::fuzz::fail("an empty name key");
    return 0;
}
