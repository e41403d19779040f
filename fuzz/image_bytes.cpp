// The image cache's readers of a download: whether the bytes are a picture, and where a link
// file points.
#include "fuzz_input.h"

#include "catalog/images.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = vt::fuzz::text(data, size);
    (void)vt::images::is_image(bytes);
    (void)vt::images::link_target(bytes);
    return 0;
}
