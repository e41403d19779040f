// A collections file, fetched from a link or pasted as text: read as the answer of a link is
// (the whole body as JSON text), then checked and turned into rails.
#include "fuzz_input.h"

#include "collections/file.h"
#include "http/client.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto document = vt::http::parse_json(vt::fuzz::text(data, size));
    if (!document) return 0;
    (void)vt::collections::collections_of(*document);
    auto rails = vt::collections::validate(*document, "pasted");
    if (rails) (void)vt::collections::folder_count(*rails);
    return 0;
}
