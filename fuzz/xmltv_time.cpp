// An XMLTV time attribute: any text read without a fault; a time read is whole seconds, and
// written back in the guide's own form it reads as the same time.
#include "fuzz_input.h"

#include "livetv/xmltv.h"

#include <ctime>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto ms = vt::livetv::parse_xmltv_time(vt::fuzz::text(data, size));
    if (!ms) return 0;
    if (*ms % 1000 != 0) vt::fuzz::fail("a time with a fraction of a second");
    const time_t seconds = static_cast<time_t>(*ms / 1000);
    tm t{};
    if (!gmtime_r(&seconds, &t) || t.tm_year + 1900 < 1000 || t.tm_year + 1900 > 9999) return 0;
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S +0000", &t);
    if (vt::livetv::parse_xmltv_time(text) != ms) vt::fuzz::fail("a time that doesn't read back");
    return 0;
}
