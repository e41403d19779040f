// The stored live TV sources as the reader reads them: any bytes either fail to read or read
// into sources that the writer writes back (passwords sealed) and the reader reads again to
// the same sources.
#include "fuzz_input.h"

#include "livetv/records.h"

#include <cstdlib>
#include <string>

namespace {

// Passwords are sealed under a key of the fuzz run's own.
const bool kKeyHome = [] {
    static std::string home = "/tmp/vt-fuzz-livetv-XXXXXX";
    if (::mkdtemp(home.data())) ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    return true;
}();

bool same(const vt::livetv::Source& a, const vt::livetv::Source& b) {
    return a.id == b.id && a.kind == b.kind && a.name == b.name && a.url == b.url &&
           a.epgUrl == b.epgUrl && a.server == b.server && a.username == b.username &&
           a.password == b.password && a.serverOffsetMs == b.serverOffsetMs;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto sources = vt::livetv::read_sources_text(vt::fuzz::text(data, size));
    if (!sources) return 0;
    auto again = vt::livetv::read_sources_value(vt::livetv::write_sources_value(*sources));
    if (!again) vt::fuzz::fail("sources written by the writer do not read back");
    if (again->size() != sources->size()) vt::fuzz::fail("a source went missing");
    for (std::size_t i = 0; i < sources->size(); ++i)
        if (!same((*sources)[i], (*again)[i])) vt::fuzz::fail("a source changes when written");
    return 0;
}
