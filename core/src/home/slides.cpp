/*
 * Turns the first few home catalogues into a shuffled JSON array of artwork slides.
 * handle_ambient_slides spawns one fetch per catalogue, gathers the lists in catalogue order, and
 * slide_items interleaves them into one list without repeats. On a kids profile that list passes
 * the kids filter before make_slide builds the JSON, where an item without a backdrop drops out.
 * Both of these cuts come after slide_items has applied its cap, so the answer can hold fewer than
 * kSlideItems slides.
 */
#include "home/slides.h"

#include "addons/resources.h"
#include "catalog/kids.h"
#include "home/artwork.h"
#include "profiles/current.h"

#include <algorithm>
#include <random>
#include <set>
#include <utility>

namespace vt::home {
namespace {

// One catalogue's first page, cut to its first items; a failure gives none.
awaitable<std::vector<media::MetaPreview>> slide_catalog(Services s, CatalogRef ref) {
    std::string base = addons::base_url(ref.entry);
    addons::ExtraValues no_extra;
    auto fetched =
        co_await addons::fetch_catalog(s.client, base, ref.catalog.type, ref.catalog.id, no_extra);
    if (!fetched) co_return std::vector<media::MetaPreview>{};
    if (fetched->size() > kSlideItemsEach) fetched->resize(kSlideItemsEach);
    co_return std::move(*fetched);
}

// Fisher–Yates on this thread's generator.
void shuffle(std::vector<Json>& slides) {
    thread_local std::mt19937_64 random(std::random_device{}());
    // i counts the slides not yet settled: with 4 slides the picks range over 0..3, 0..2 and 0..1,
    // and the last one left needs no swap. Testing i > 1 also keeps i - 1 from wrapping on an
    // empty list.
    for (std::size_t i = slides.size(); i > 1; --i) {
        std::uniform_int_distribution<std::size_t> pick(0, i - 1);
        std::swap(slides[i - 1], slides[pick(random)]);
    }
}

} // namespace

std::vector<media::MetaPreview>
slide_items(const std::vector<std::vector<media::MetaPreview>>& lists) {
    std::size_t longest = 0;
    for (const auto& list : lists)
        longest = std::max(longest, list.size());
    std::vector<media::MetaPreview> out;
    std::set<std::string> seen;
    // Goes across the lists before going deeper: {a, b} and {c, a, d} give a, c, b, d, since the
    // second a is already in seen.
    for (std::size_t at = 0; at < longest; ++at)
        for (const auto& list : lists) {
            if (at >= list.size()) continue;
            const auto& item = list[at];
            if (!seen.insert(item.type + ":" + item.id).second) continue;
            out.push_back(item);
            if (out.size() == kSlideItems) return out;
        }
    return out;
}

std::optional<Json> make_slide(const media::MetaPreview& item) {
    auto backdrop = background_url(item);
    if (!backdrop) return std::nullopt;
    Json genres = Json::array();
    if (item.genres)
        for (std::size_t i = 0; i < item.genres->size() && i < 3; ++i)
            genres.push_back((*item.genres)[i]);
    Json slide = Json::object();
    slide["id"] = item.type + ":" + item.id;
    slide["title"] = item.name;
    slide["backdropUrl"] = *backdrop;
    slide["logoUrl"] = json::or_null(logo_url(item));
    slide["genres"] = std::move(genres);
    return slide;
}

awaitable<Json> handle_ambient_slides(Services s) {
    auto loaded = co_await load_addons(s);
    auto catalogs = collect_catalogs(loaded);
    if (catalogs.size() > kSlideCatalogs) catalogs.resize(kSlideCatalogs);
    std::vector<async::TaskHandle<std::vector<media::MetaPreview>>> fetches;
    // Spawned before the first join, so no catalogue has to finish before the next is asked for.
    // slide_catalog takes its arguments by value, so its frame owns them once the lambda has
    // returned.
    for (auto& ref : catalogs)
        fetches.push_back(async::spawn(
            [s, ref = std::move(ref)](async::CancelToken) { return slide_catalog(s, ref); }));
    std::vector<std::vector<media::MetaPreview>> lists;
    for (const auto& f : fetches) {
        auto joined = co_await f.join();
        lists.push_back(joined ? std::move(*joined) : std::vector<media::MetaPreview>{});
    }
    auto items = slide_items(lists);
    // Every list of titles a kids profile gets is filtered; the slides too.
    if (profiles::current(*s.records, *s.prefs).kids) {
        kids::Services kids{*s.records, *s.prefs, s.client};
        items = co_await kids::filter_items(kids, std::move(items));
    }
    std::vector<Json> slides;
    for (const auto& item : items)
        if (auto slide = make_slide(item)) slides.push_back(std::move(*slide));
    shuffle(slides);
    Json out = Json::array();
    for (auto& slide : slides)
        out.push_back(std::move(slide));
    co_return out;
}

} // namespace vt::home
