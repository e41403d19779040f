/*
 * Fetches what folders hold and builds the replies for the list of rails and for one opened
 * folder. folder_items is the centre: it runs a folder's sources through parallel lanes, joins the
 * lists, caches complete ones and then filters them for a kids profile. handle_list uses it to
 * hide empty folders from a kids profile and, through folder_cover, to find missing covers, while
 * handle_folder uses it for the titles. Rails come from the stored record at each request, and
 * folders are matched by their key throughout.
 */
#include "collections/folders.h"

#include "catalog/kids.h"
#include "catalog/tmdb.h"
#include "collections/file.h"
#include "collections/record.h"
#include "profiles/current.h"
#include "runtime/lenient.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <unordered_set>

namespace vt::collections {
namespace {

// One folder's fetches, taken in turn by at most kSourcesAtOnce lanes. Each result slot is
// written by the one lane that took its source and read after every lane has ended.
struct Gathering {
    Services services;
    std::vector<CollectionSource> sources;
    std::optional<std::size_t> limit;
    // Sized before the first lane starts and not resized while lanes run, so each can write its
    // own slot without a lock.
    std::vector<SourceItems> results;
    // Atomic so that lanes running at the same time never take the same index.
    std::atomic<std::size_t> next{0};
};

// The shared pointer is held by value, which keeps the state alive while the lane is suspended.
// With three sources and two lanes, the lanes take 0 and 1, the first to finish takes 2, and then
// they draw 3 and 4 and stop.
awaitable<void> lane(std::shared_ptr<Gathering> g) {
    for (auto n = g->next++; n < g->sources.size(); n = g->next++)
        g->results[n] = co_await fetch_source(g->services, g->sources[n], g->limit);
}

awaitable<std::vector<SourceItems>> fetch_all(Services services,
                                              std::vector<CollectionSource> sources,
                                              std::optional<std::size_t> limit) {
    // Braces, not make_shared's parentheses: clang 14 has no parenthesised aggregate init.
    auto g = std::shared_ptr<Gathering>(new Gathering{services, std::move(sources), limit, {}});
    g->results.resize(g->sources.size());
    std::vector<async::TaskHandle<void>> lanes;
    // There are never more lanes than sources, so an empty folder starts none and returns an empty
    // list.
    for (std::size_t n = 0; n < std::min(kSourcesAtOnce, g->sources.size()); ++n)
        lanes.push_back(async::spawn([g](async::CancelToken) { return lane(g); }));
    for (auto& l : lanes)
        co_await l.join();
    // Moving the results out is only right after the joins above, as a running lane would still
    // write into them.
    co_return std::move(g->results);
}

// The lists in source order, each id once (its first copy), at most kFolderItems.
std::vector<media::MetaPreview> join_lists(std::vector<SourceItems>& lists) {
    std::vector<media::MetaPreview> joined;
    std::unordered_set<std::string> seen;
    for (auto& list : lists)
        for (auto& item : list.items) {
            // Checked before adding, so the list stops at exactly kFolderItems.
            if (joined.size() == kFolderItems) return joined;
            // The id is copied into the set before the item is moved out. Only the items are
            // moved, so each list's failed flag remains readable for folder_items.
            if (seen.insert(item.id).second) joined.push_back(std::move(item));
        }
    return joined;
}

kids::Services kids_services(const Services& s) {
    return {s.records, s.prefs, s.client};
}

std::vector<CollectionRail> current_rails(const Services& s) {
    return all_collections(load_record({s.records, s.prefs}));
}

Json or_null(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

awaitable<std::optional<std::pair<std::string, std::string>>> cover_task(Services services,
                                                                         CollectionFolder folder) {
    return folder_cover(services, std::move(folder));
}

} // namespace

awaitable<std::vector<media::MetaPreview>> folder_items(Services services, std::string key,
                                                        std::optional<std::size_t> limit) {
    // The cache holds lists before the kids filter, so one entry serves every profile and the
    // filter has to run on each call, cached or not. A cached list is returned in full even when a
    // limit was given: the limit only shortens the fetch and goes to each source separately, so it
    // does not cap the result.
    auto items = services.caches.items.find(key);
    if (!items) {
        auto folder = find_folder(current_rails(services), key);
        if (!folder) co_return std::vector<media::MetaPreview>{};
        auto lists = co_await fetch_all(services, std::move(folder->sources), limit);
        items = join_lists(lists);
        const bool complete =
            std::none_of(lists.begin(), lists.end(), [](const SourceItems& l) { return l.failed; });
        // A limited list must not be stored, or a cover lookup with limit 1 would leave the folder
        // with hardly any titles. A list with a failed source is left out too, so that the next
        // call fetches it again.
        if (!limit && complete) services.caches.items.store(key, *items);
    }
    if (profiles::current(services.records, services.prefs).kids)
        co_return co_await kids::filter_items(kids_services(services), std::move(*items));
    co_return std::move(*items);
}

awaitable<std::optional<std::pair<std::string, std::string>>>
folder_cover(Services services, CollectionFolder folder) {
    std::optional<std::pair<std::string, std::string>> none;
    if (folder.sources.empty()) co_return none;
    // Only the first source is looked at. A named collection brings its own backdrop in the search
    // result, which saves fetching its titles.
    if (auto* named = std::get_if<TmdbCollectionNamed>(&folder.sources.front())) {
        auto found = co_await find_by_name(services, "/search/collection", named->name);
        // Each test guards the next dereference: first the lookup itself, then the match, then the
        // match's backdrop.
        if (!found || !*found || !(*found)->backdrop) co_return none;
        co_return std::pair{folder.key, *(*found)->backdrop};
    }
    // Going through folder_items means that for a kids profile the picture comes from a title that
    // passed the filter. Only the first title is tried, its background before its poster.
    auto items = co_await folder_items(services, folder.key, 1);
    if (items.empty()) co_return none;
    const auto& first = items.front();
    if (first.background) co_return std::pair{folder.key, *first.background};
    if (first.poster) co_return std::pair{folder.key, *first.poster};
    co_return none;
}

awaitable<Json> handle_list(Services services) {
    const bool has_key = tmdb::api_key(services.records).has_value();
    const Json record = load_record({services.records, services.prefs});
    auto rails = all_collections(record);
    // Rails without a pack are the built-in ones, whose sources are all searched on TMDB by name.
    if (!has_key) std::erase_if(rails, [](const CollectionRail& r) { return !r.pack; });
    // A kids profile sees a folder only when its filtered list holds a title, and a rail only
    // with such a folder: a franchise that opens to "0 titles" is not offered.
    if (profiles::current(services.records, services.prefs).kids) {
        // Tasks for all folders are started before the first is awaited, so the lists load side by
        // side.
        std::vector<std::pair<std::string, async::TaskHandle<std::vector<media::MetaPreview>>>>
            lists;
        for (const auto& rail : rails)
            for (const auto& folder : rail.folders)
                lists.emplace_back(folder.key,
                                   async::spawn([services, key = folder.key](async::CancelToken) {
                                       // No limit here: the filter runs after the fetch, so with a
                                       // limit of 1 a folder whose first title is filtered out
                                       // would look empty although later titles pass.
                                       return folder_items(services, key, std::nullopt);
                                   }));
        std::set<std::string> shown;
        // A task that gives no result leaves its folder out of the set, so the folder is hidden
        // and not shown unfiltered.
        for (auto& [key, task] : lists)
            if (auto items = co_await task.join(); items && !items->empty()) shown.insert(key);
        for (auto& rail : rails)
            std::erase_if(rail.folders,
                          [&](const CollectionFolder& f) { return !shown.contains(f.key); });
        std::erase_if(rails, [](const CollectionRail& r) { return r.folders.empty(); });
    }
    // Covers are looked up only with a TMDB key, for imported folders as well, and only where the
    // folder has none of its own.
    if (has_key) {
        std::vector<async::TaskHandle<std::optional<std::pair<std::string, std::string>>>> tasks;
        for (const auto& rail : rails)
            for (const auto& folder : rail.folders)
                if (!folder.cover)
                    tasks.push_back(async::spawn([services, folder](async::CancelToken) {
                        return cover_task(services, folder);
                    }));
        // The tasks work on copies of the folders, so their results come back by key and are
        // written into the rails afterwards.
        std::map<std::string, std::string> covers;
        for (auto& task : tasks)
            if (auto joined = co_await task.join(); joined && *joined)
                covers.insert_or_assign((*joined)->first, (*joined)->second);
        for (auto& rail : rails)
            for (auto& folder : rail.folders)
                if (!folder.cover)
                    if (auto it = covers.find(folder.key); it != covers.end())
                        folder.cover = it->second;
    }
    const Json* builtin = lenient::member(record, "builtin");
    Json reply = Json::object();
    reply["tmdb"] = has_key;
    // A missing or non-boolean setting counts as on.
    reply["builtin"] = builtin && builtin->is_boolean() ? builtin->get<bool>() : true;
    reply["rails"] = Json::array();
    for (const auto& rail : rails)
        reply["rails"].push_back(rail_to_value(rail));
    reply["packs"] = Json::array();
    // Packs are listed from the record and not from the rails, so a pack still appears when all
    // its rails were removed above.
    if (const Json* packs = lenient::member(record, "packs"); packs && packs->is_array())
        for (const auto& pack : *packs)
            reply["packs"].push_back(pack_summary(pack));
    co_return reply;
}

awaitable<Outcome> handle_folder(Services services, std::string key) {
    // The folder is looked up first because folder_items answers an unknown key with an empty
    // list, which would pass for an empty folder instead of the kFolderGone message.
    auto folder = find_folder(current_rails(services), key);
    if (!folder) co_return tl::unexpected(std::string(kFolderGone));
    auto items = co_await folder_items(services, key, std::nullopt);
    // Without a cover of its own the folder takes the first background found among its titles.
    // Posters are not used here, unlike in folder_cover.
    auto cover = folder->cover;
    for (const auto& item : items) {
        if (cover) break;
        cover = item.background;
    }
    Json reply = Json::object();
    reply["id"] = folder->key;
    reply["title"] = folder->title;
    reply["description"] = or_null(folder->description);
    reply["cover"] = or_null(cover);
    reply["items"] = media::metas_to_value(items);
    co_return reply;
}

Json rail_to_value(const CollectionRail& rail) {
    Json value = Json::object();
    value["key"] = rail.key;
    value["title"] = rail.title;
    value["pack"] = or_null(rail.pack);
    value["folders"] = Json::array();
    for (const auto& folder : rail.folders)
        value["folders"].push_back(folder_to_value(folder));
    return value;
}

// The key goes out as "id", and it is the value that handle_folder takes back to open the folder.
Json folder_to_value(const CollectionFolder& folder) {
    Json value = Json::object();
    value["id"] = folder.key;
    value["title"] = folder.title;
    value["cover"] = or_null(folder.cover);
    value["description"] = or_null(folder.description);
    value["poster"] = folder.poster;
    return value;
}

Json pack_summary(const Json& pack) {
    const std::string id = pack_id(pack);
    std::size_t folders = 0;
    // The stored document is validated again to count its readable folders. A missing or rejected
    // one gives 0, and the kids filter has no effect on the number.
    if (const Json* doc = lenient::member(pack, "doc"))
        if (auto rails = validate(*doc, id)) folders = folder_count(*rails);
    Json value = Json::object();
    value["id"] = id;
    value["name"] = or_null(trimmed_text(pack, "name"));
    value["url"] = or_null(trimmed_text(pack, "url"));
    value["folders"] = folders;
    return value;
}

} // namespace vt::collections
