// An Xtream stream list as the list reader reads it: any bytes read without a fault; a list the
// reader takes gives, element by element, the channels the mapping of each parsed element gives,
// and every channel keeps the mapping's promises (catch-up days 0 to 7, an id of its number).
#include "fuzz_input.h"

#include "livetv/xtream.h"

#include <nlohmann/json.hpp>

namespace {

bool same(const vt::livetv::Channel& a, const vt::livetv::Channel& b) {
    return a.id() == b.id() && a.name() == b.name() && a.group() == b.group() &&
           a.url() == b.url() && a.logo() == b.logo() && a.tvgId() == b.tvgId() &&
           a.number() == b.number() && a.catchupType() == b.catchupType() &&
           a.catchupDays() == b.catchupDays() && a.country() == b.country();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = vt::fuzz::text(data, size);
    vt::livetv::Source source;
    source.id = "s0123456789ab";
    source.server = "http://h";
    source.username = "u";
    source.password = "p w";
    auto x = vt::livetv::xtream_context(source);
    x.categories = {{"5", "UK | Sports"}};
    vt::livetv::StreamListReader reader(x);
    const bool read = reader.read_text(text);
    const auto channels = reader.take();
    const auto whole = vt::Json::parse(text, nullptr, false);
    if (read != !whole.is_discarded()) vt::fuzz::fail("the list reader and the parser disagree");
    if (!read || !whole.is_array()) return 0;
    auto texts = std::make_shared<vt::livetv::ChannelTexts>(source.id);
    std::size_t n = 0;
    for (const auto& element : whole) {
        auto c = vt::livetv::xtream_channel(x, texts, element);
        if (!c) continue;
        if (n >= channels.size() || !same(*c, channels[n]))
            vt::fuzz::fail("an element reads otherwise alone");
        ++n;
        if (c->catchupDays() < 0 || c->catchupDays() > 7)
            vt::fuzz::fail("catch-up days out of range");
        if (c->id() != "s0123456789ab:" + std::to_string(*c->streamId()))
            vt::fuzz::fail("an id of another form");
    }
    if (n != channels.size()) vt::fuzz::fail("the list gives other channels");
    return 0;
}
