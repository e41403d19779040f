// What an add-on answers: the text is read as JSON the way add-on answers are, then handed to
// the manifest, catalog, meta and stream readers, whole and by the members they look into.
#include "fuzz_input.h"

#include "addons/manifest.h"
#include "addons/resources.h"
#include "runtime/json.h"

using namespace vt;

namespace {

void read_all(const Json& value) {
    if (auto m = addons::read_manifest(value)) (void)addons::manifest_summary(*m);
    (void)addons::read_catalogs(value);
    (void)addons::read_catalog_item(value);
    (void)addons::read_meta(value);
    (void)addons::read_video(value);
    (void)addons::read_stream(value);
    (void)addons::read_preview(value, "tt1", "Name");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto parsed = json::parse_outside(fuzz::text(data, size));
    if (!parsed) return 0;
    read_all(*parsed);
    if (!parsed->is_object()) return 0;
    for (const char* member : {"metas", "meta", "streams", "videos", "catalogs"}) {
        auto it = parsed->find(member);
        if (it == parsed->end()) continue;
        read_all(*it);
        if (it->is_array())
            for (const auto& element : *it)
                read_all(element);
    }
    return 0;
}
