// A playlist as the M3U reader reads it: any bytes read without a fault, read in two pieces
// (split where the first byte says) give the same channels, and every channel keeps the
// reader's promises (its id's form, catch-up days 0 to 7, headers that can be sent).
#include "fuzz_input.h"

#include "livetv/m3u.h"

namespace {

bool same(const vt::livetv::Channel& a, const vt::livetv::Channel& b) {
    return a.id() == b.id() && a.name() == b.name() && a.group() == b.group() &&
           a.url() == b.url() && a.logo() == b.logo() && a.tvgId() == b.tvgId() &&
           a.number() == b.number() && a.catchupType() == b.catchupType() &&
           a.catchupSource() == b.catchupSource() && a.catchupDays() == b.catchupDays() &&
           a.country() == b.country() && a.headers() == b.headers();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = vt::fuzz::text(data, size);
    const auto whole = vt::livetv::parse_m3u(text, "s0123456789ab");
    const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
    vt::livetv::M3uReader reader("s0123456789ab");
    reader.feed(text.substr(0, cut));
    reader.feed(text.substr(cut));
    const auto pieces = reader.finish();
    if (pieces.channels.size() != whole.channels.size() || pieces.playlist != whole.playlist ||
        pieces.guide_urls != whole.guide_urls)
        vt::fuzz::fail("reading in two pieces gives other channels");
    for (std::size_t i = 0; i < whole.channels.size(); ++i) {
        const auto& c = whole.channels[i];
        if (!same(c, pieces.channels[i])) vt::fuzz::fail("a channel differs when read in pieces");
        const auto id = c.id();
        if (id.size() != 13 + 1 + 12 || !id.starts_with("s0123456789ab:"))
            vt::fuzz::fail("a channel id of another form");
        if (c.catchupDays() < 0 || c.catchupDays() > 7)
            vt::fuzz::fail("catch-up days out of range");
        for (const auto& [name, value] : c.headers())
            for (char ch : std::string(name) + std::string(value))
                if (static_cast<unsigned char>(ch) < 0x20 && ch != '\t')
                    vt::fuzz::fail("a header with a control character");
    }
    return 0;
}
