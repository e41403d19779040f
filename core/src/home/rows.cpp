#include "home/rows.h"
#include "names/home.h"
#include "vantrel_start_trace.h"

#include "addons/installed.h"
#include "addons/resources.h"
#include "catalog/kids.h"
#include "catalog/last_home.h"
#include "dispatch/bridge.h"
#include "home/layout.h"
#include "media/preview_text.h"
#include "profiles/current.h"
#include "store/record_store.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace vt::home {
namespace {

start_trace::Phase addons_loaded("home add-ons loaded"), first_request("first catalogue request"),
    first_answer("first catalogue answer");

bool needs_extra(const addons::AddonCatalog& catalog) {
    const bool required = std::any_of(catalog.extra.begin(), catalog.extra.end(),
                                      [](const addons::CatalogExtra& e) { return e.isRequired; });
    return required || (catalog.extraRequired && !catalog.extraRequired->empty());
}

std::string layout_key(store::RecordStore& records, store::PrefsStore& prefs) {
    return "profiles/" + profiles::current(records, prefs).id + "/data/homeLayout";
}

// Step 6 of a rebuild: its rows replace the held ones unless a newer rebuild got there first
// or this one was aborted meanwhile.
bool lay_out(Rows& rows, std::vector<HomeRow> laid, std::uint64_t generation,
             const async::CancelToken& token) {
    for (auto& row : laid) {
        std::string items_text = "[]";
        if (!row.items.empty()) {
            items_text.clear();
            media::append_metas_text(items_text, row.items);
        }
        row.text = std::make_shared<const std::string>(row_text(row, items_text));
    }
    std::lock_guard lock(rows.lock);
    if (token.cancelled() || generation < rows.generation) return false;
    rows.list = std::move(laid);
    rows.generation = generation;
    return true;
}

// The items are written before the lock is taken; under it only the row's few texts join them.
bool fill(Rows& rows, std::size_t index, std::uint64_t generation,
          std::vector<media::MetaPreview> items) {
    std::string items_text;
    media::append_metas_text(items_text, items);
    std::lock_guard lock(rows.lock);
    if (rows.generation != generation || index >= rows.list.size()) return false;
    HomeRow& row = rows.list[index];
    row.items = std::move(items);
    row.loading = false;
    row.from_last_home = false;
    row.text = std::make_shared<const std::string>(row_text(row, items_text));
    return true;
}

// The last home saved for the current profile as held rows, none when there is none.
std::vector<HomeRow> last_home_rows(const Services& s) {
    std::vector<HomeRow> out;
    if (s.last_home.empty()) return out;
    const auto profile = profiles::current(*s.records, *s.prefs);
    const auto saved = last_home::load(s.last_home, profile.id, profile.kids);
    if (!saved) return out;
    const auto text = [](const Json& row, const char* name) {
        const auto member = row.find(name);
        return member != row.end() && member->is_string() ? member->get<std::string>()
                                                          : std::string();
    };
    for (const auto& value : *saved) {
        if (!value.is_object() || text(value, "key").empty()) continue;
        HomeRow row{text(value, "key"),
                    text(value, "title"),
                    text(value, "addonName"),
                    {},
                    false,
                    nullptr,
                    true};
        if (const auto items = value.find("items"); items != value.end() && items->is_array())
            for (const auto& item : *items)
                if (auto meta = media::read_meta_preview(item))
                    row.items.push_back(std::move(*meta));
        if (!row.items.empty()) out.push_back(std::move(row));
    }
    return out;
}

// Rows just laid out (all loading) take the items of the held rows of the same catalogue that
// still show the last home.
void keep_last_home(Rows& rows, std::vector<HomeRow>& laid) {
    std::lock_guard lock(rows.lock);
    for (auto& row : laid)
        for (const auto& held : rows.list)
            if (held.from_last_home && held.key == row.key) {
                row.items = held.items;
                row.loading = false;
                row.from_last_home = true;
                break;
            }
}

// The rows of generation, once every one has its own answer, as the last home.
void save_last_home(const Services& s, std::uint64_t generation) {
    if (s.last_home.empty()) return;
    Json list = Json::array();
    {
        std::lock_guard lock(s.rows->lock);
        if (s.rows->generation != generation) return;
        for (const auto& row : s.rows->list)
            if (!row.loading && !row.from_last_home && !row.items.empty())
                list.push_back(write_row(row));
    }
    const auto profile = profiles::current(*s.records, *s.prefs);
    last_home::save(s.last_home, profile.id, profile.kids, list);
}

// With no catalogue to show, one finished, empty row for each add-on whose manifest didn't
// come (no network on a first start): the home says at once which add-ons gave nothing, where
// an empty list would keep its placeholder up while it waits for rows.
std::vector<HomeRow> unanswered_rows(const std::vector<addons::AddonEntry>& installed,
                                     const std::vector<addons::LoadedAddon>& loaded) {
    std::vector<HomeRow> out;
    for (const auto& entry : installed) {
        const std::string url = addons::transport_url(entry);
        const bool answered = std::any_of(loaded.begin(), loaded.end(), [&](const auto& a) {
            return addons::transport_url(a.entry) == url;
        });
        if (answered) continue;
        const std::string name = addons::display_name(entry);
        out.push_back({"unanswered:" + url, name, name, {}, false, nullptr});
    }
    return out;
}

} // namespace

std::string row_key(const CatalogRef& ref) {
    return ref.manifest.id + ":" + ref.catalog.type + ":" + ref.catalog.id;
}

std::vector<CatalogRef> collect_catalogs(const std::vector<addons::LoadedAddon>& addons) {
    std::vector<CatalogRef> out;
    for (const auto& addon : addons)
        for (const auto& catalog : addon.manifest.catalogs)
            if (!needs_extra(catalog)) out.push_back({addon.entry, addon.manifest, catalog});
    return out;
}

std::vector<CatalogRef> row_candidates(const std::vector<addons::LoadedAddon>& addons) {
    auto out = collect_catalogs(addons);
    std::erase_if(out, [](const CatalogRef& ref) { return ref.catalog.type == "channel"; });
    return out;
}

Json write_row(const HomeRow& row) {
    Json out = Json::object();
    out["key"] = row.key;
    out["title"] = row.title;
    out["addonName"] = row.addonName;
    out["items"] = media::metas_to_value(row.items);
    out["loading"] = row.loading;
    return out;
}

awaitable<std::vector<addons::LoadedAddon>> load_addons(Services s) {
    auto list = addons::installed_addons(*s.records, *s.prefs);
    co_return co_await addons::resolve_all(s.manifests.get(), std::move(list));
}

std::string row_text(const HomeRow& row, std::string_view items_text) {
    std::string out = R"({"key":)" + json::dump(Json(row.key));
    out += R"(,"title":)" + json::dump(Json(row.title));
    out += R"(,"addonName":)" + json::dump(Json(row.addonName));
    out += R"(,"items":)";
    out += items_text;
    out += row.loading ? R"(,"loading":true})" : R"(,"loading":false})";
    return out;
}

namespace {

// The storage of an earlier message once nobody else holds it, else a new one. A message of
// every title of every row is a few hundred kilobytes: the allocator maps a block that large
// anew each time, and every page of it would fault again on each post.
std::shared_ptr<std::string> message_buffer(Rows& rows) {
    auto buffer = std::move(rows.spare);
    if (!buffer || buffer.use_count() != 1) return std::make_shared<std::string>();
    std::atomic_thread_fence(std::memory_order_acquire); // the other owners are done with it
    buffer->clear();
    return buffer;
}

// One post of the rows as they are now, the message made in one piece: it is long (every
// title of every row) and goes out once per filled row.
void post_rows(Rows& rows) {
    std::vector<std::shared_ptr<const std::string>> texts;
    {
        std::lock_guard lock(rows.lock);
        texts.reserve(rows.list.size());
        for (const auto& row : rows.list)
            texts.push_back(row.text);
    }
    const std::string head = bridge::event_head("home");
    std::size_t size = head.size() + 3;
    for (const auto& t : texts)
        size += t->size() + 1;
    std::shared_ptr<std::string> message = message_buffer(rows);
    message->reserve(size);
    *message += head;
    *message += '[';
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i) *message += ',';
        *message += *texts[i];
    }
    *message += "]}";
    bridge::emit_state_message(names::event::home, message);
    rows.spare = std::exchange(rows.sent, std::move(message));
}

} // namespace

// Rows filled at nearly the same moment would otherwise queue their posts behind each other,
// each holding a runtime thread, and post copies the first poster's later rounds already sent.
void publish(Rows& rows) {
    {
        std::lock_guard lock(rows.publishing);
        rows.again = true;
        if (rows.posting) return;
        rows.posting = true;
    }
    for (;;) {
        {
            std::lock_guard lock(rows.publishing);
            if (!rows.again) {
                rows.posting = false;
                return;
            }
            rows.again = false;
        }
        try {
            post_rows(rows);
        } catch (...) {
            std::lock_guard lock(rows.publishing);
            rows.posting = false;
            throw;
        }
    }
}

void spawn_reload(Services s) {
    std::shared_ptr<Rows> rows = s.rows;
    std::lock_guard slot(rows->slot_lock);
    const std::uint64_t generation = ++rows->started;
    auto task = async::spawn([s = std::move(s), generation](async::CancelToken token) {
        return rows_task(s, generation, token);
    });
    auto previous = std::exchange(rows->running, std::move(task));
    if (previous) previous->abort();
}

awaitable<void> rows_task(Services s, std::uint64_t generation, async::CancelToken token) {
    bool first = false;
    {
        std::lock_guard lock(s.rows->lock);
        first = s.rows->list.empty() && s.rows->generation == 0;
    }
    if (first) {
        if (auto shown = last_home_rows(s); !shown.empty()) {
            if (!lay_out(*s.rows, std::move(shown), generation, token)) co_return;
            publish(*s.rows);
        }
    }
    auto installed = addons::installed_addons(*s.records, *s.prefs);
    auto loaded = co_await addons::resolve_all(s.manifests.get(), installed);
    addons_loaded.reached();
    if (token.cancelled()) co_return;
    auto laid = apply_home_layout(get_layout(*s.records, *s.prefs), row_candidates(loaded));
    std::erase_if(laid, [](const LayoutRow& row) { return row.hidden; });
    if (laid.size() > kMaxRows) laid.resize(kMaxRows);

    std::vector<HomeRow> rows;
    rows.reserve(laid.size());
    for (const auto& row : laid)
        rows.push_back({row_key(row.ref), row.title, row.ref.manifest.name, {}, true, nullptr});
    if (rows.empty()) rows = unanswered_rows(installed, loaded);
    keep_last_home(*s.rows, rows);
    if (!lay_out(*s.rows, std::move(rows), generation, token)) co_return;
    publish(*s.rows);

    std::vector<async::TaskHandle<void>> fetches;
    fetches.reserve(laid.size());
    for (std::size_t i = 0; i < laid.size(); ++i)
        fetches.push_back(async::spawn(
            [s, ref = std::move(laid[i].ref), i, generation](async::CancelToken fetch) {
                return catalog_row(s, ref, i, generation, fetch);
            }));
    // An abort abandons the fetches at once; what they still bring is discarded.
    auto abandon = token.on_cancel([fetches] {
        for (const auto& f : fetches)
            f.abort();
    });
    for (const auto& f : fetches)
        co_await f.join();
    token.forget(abandon);
    if (!token.cancelled()) save_last_home(s, generation);
}

awaitable<void> catalog_row(Services s, CatalogRef ref, std::size_t index, std::uint64_t generation,
                            async::CancelToken token) {
    std::string base = addons::base_url(ref.entry);
    addons::ExtraValues no_extra;
    first_request.reached();
    auto fetched =
        co_await addons::fetch_catalog(s.client, base, ref.catalog.type, ref.catalog.id, no_extra);
    first_answer.reached();
    if (token.cancelled()) co_return;
    std::vector<media::MetaPreview> items;
    if (fetched) items = std::move(*fetched);
    if (profiles::current(*s.records, *s.prefs).kids) {
        if (items.size() > kKidsRowItems) items.resize(kKidsRowItems);
        kids::Services kids{*s.records, *s.prefs, s.client};
        items = co_await kids::filter_items(kids, std::move(items));
        if (token.cancelled()) co_return;
    }
    if (fill(*s.rows, index, generation, std::move(items))) publish(*s.rows);
}

Json get_layout(store::RecordStore& records, store::PrefsStore& prefs) {
    auto value = store::get(records, layout_key(records, prefs));
    if (value && value->is_object()) return std::move(*value);
    return Json::object();
}

void set_layout(store::RecordStore& records, store::PrefsStore& prefs, Json value) {
    store::put(records, layout_key(records, prefs), std::move(value));
}

} // namespace vt::home
