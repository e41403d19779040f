// A core-option or cheat file: any bytes give pairs with a key that is not empty, has no white
// space at its ends, holds no line break and does not start with "#", and a value on one line.
#include "fuzz_input.h"

#include "base/option_files.h"
#include "base/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vt::retro_common;
    for (const Pair& pair : parse_config(vt::fuzz::text(data, size))) {
        if (pair.key.empty() || pair.key.front() == '#' || text::trim(pair.key) != pair.key)
            vt::fuzz::fail("an option key is empty, padded or a comment");
        if (pair.key.find_first_of("=\n") != std::string::npos ||
            pair.value.find('\n') != std::string::npos)
            vt::fuzz::fail("a pair runs over a line or holds its own separator");
        if (!text::valid_utf8(pair.key) || !text::valid_utf8(pair.value))
            vt::fuzz::fail("a pair is not valid UTF-8");
    }
    return 0;
}
