// The parents-guide service's answer: read as the whole body as JSON text, then its warnings.
#include "fuzz_input.h"

#include "catalog/warnings.h"
#include "http/client.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto answer = vt::http::parse_json(vt::fuzz::text(data, size));
    if (!answer) return 0;
    (void)vt::warnings::read_parents_guide(*answer);
    return 0;
}
