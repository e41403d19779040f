/*
 * Carries a Library to and from a phone. Titles go out as one "library" message, and a batch of
 * add and remove operations coming back is applied in order. A malformed operation is skipped
 * without stopping the rest, and the returned ids tell the caller which ones were applied.
 */
#include "companion/library_feed.h"

#include "addons/resources.h"

namespace vt::companion {

Json library_item(const media::MetaPreview& title) {
    return Json{{"id", title.id},
                {"type", title.type},
                {"name", title.name},
                {"poster", json::or_null(title.poster)},
                {"releaseInfo", title.releaseInfo ? *title.releaseInfo : Json(nullptr)}};
}

Json library_message(const Library& library) {
    Json items = Json::array();
    if (library.titles)
        for (const auto& title : library.titles())
            items.push_back(library_item(title));
    return Json{{"t", "library"}, {"items", std::move(items)}};
}

std::vector<Json> apply_library_ops(const Library& library, const Json& ops) {
    std::vector<Json> applied;
    // With either function missing the whole batch is left alone, rather than half applied.
    if (!ops.is_array() || !library.add || !library.remove) return applied;
    for (const auto& op : ops) {
        if (!op.is_object()) continue;
        // value() throws on anything but an object, hence the test before it; the null default
        // makes a missing field fail the type check that follows.
        const Json meta = op.value("meta", Json());
        if (!meta.is_object()) continue;
        const Json id = meta.value("id", Json());
        if (!id.is_string() || id.get_ref<const std::string&>().empty()) continue;
        const Json type = meta.value("type", Json());
        // The kind matters to the watchlist push; removal itself goes by id alone.
        const std::string kind = type.is_string() ? type.get<std::string>() : "movie";
        const Json what = op.value("op", Json());
        const std::string title_id = id.get<std::string>();
        if (what == "remove") {
            library.remove(title_id);
            if (library.push_watchlist) library.push_watchlist(kind, title_id, false);
        } else if (what == "add") {
            const Json name = meta.value("name", Json());
            auto title = addons::read_preview(meta, title_id,
                                              name.is_string() ? name.get<std::string>() : "");
            library.add(title);
            if (library.push_watchlist) library.push_watchlist(kind, title_id, true);
        } else {
            continue;
        }
        // This is the operation's own id, not the title's, and null if it had none.
        applied.push_back(op.value("id", Json()));
    }
    return applied;
}

} // namespace vt::companion
