// The update feed's answer: the first line is the host the feed was fetched from, the rest the
// answer's text, read as the updater reads it.
#include "fuzz_input.h"

#include "runtime/json.h"
#include "updater/updater.h"

using namespace vt;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto [host, body] = fuzz::split_line(fuzz::text(data, size));
    auto parsed = json::parse_outside(body);
    if (!parsed) return 0;
    auto offer = updater::read_offer(*parsed, host);
    if (offer && *offer) {
        (void)updater::write_update_info(**offer);
        (void)updater::is_newer((*offer)->version, "0.3.12");
    }
    (void)updater::version_numbers(host);
    return 0;
}
