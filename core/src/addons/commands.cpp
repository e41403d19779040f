#include "addons/commands.h"
#include "vantrel_names.h"

#include "addons/community.h"
#include "addons/installed.h"
#include "addons/lookup.h"
#include "catalog/enrich.h"
#include "catalog/kids.h"
#include "dispatch/args.h"
#include "dispatch/command_table.h"
#include "profiles/current.h"

namespace vt::addons {

namespace {

// The current profile's installed add-ons with their manifests, resolved all at once.
awaitable<std::vector<LoadedAddon>> load_addons(Services s) {
    auto list = installed_addons(s.records, s.prefs);
    co_return co_await resolve_all(&s.manifests, std::move(list));
}

using UrlEdit = void (*)(store::RecordStore&, const std::string&, const std::string&);

template <UrlEdit edit>
awaitable<Outcome> list_command(Services s, dispatch::Request req, dispatch::Args a) {
    edit(s.records, req.profile_id, a.text("url"));
    co_return Json(nullptr);
}

awaitable<Outcome> install_command(Services s, dispatch::Request req, dispatch::Args a) {
    auto done = co_await install(&s.records, &s.manifests, req.profile_id, a.text("url"));
    if (!done) co_return tl::unexpected(std::move(done.error()));
    co_return Json(nullptr);
}

awaitable<Outcome> manifest_command(Services s, dispatch::Request, dispatch::Args a) {
    auto manifest = co_await fetch_manifest(&s.manifests, a.text("url"), true);
    if (!manifest) co_return tl::unexpected(std::move(manifest.error()));
    co_return manifest_summary(*manifest);
}

awaitable<Outcome> meta_find(Services s, dispatch::Request, dispatch::Args a) {
    auto loaded = co_await load_addons(s);
    auto meta =
        co_await find_meta(s.manifests.client(), std::move(loaded), a.text("type"), a.text("id"));
    if (!meta) co_return Json(nullptr);
    // A named value, not a braced temporary: GCC 12 destroys those twice inside co_await.
    tmdb::Access access{s.records, s.manifests.client(), s.tmdb};
    auto title = co_await tmdb::enrich_meta(access, std::move(*meta));
    auto reply = media::write_meta(title);
    // A kids profile still gets the title; the interface decides how to withhold it.
    if (profiles::current(s.records, s.prefs).kids) {
        kids::Services services{s.records, s.prefs, s.manifests.client()};
        std::vector<media::MetaPreview> titles{std::move(title)};
        auto kept = co_await kids::filter_items(services, std::move(titles));
        if (kept.empty()) reply["kidsBlocked"] = true;
    }
    co_return reply;
}

awaitable<Outcome> series_command(Services s, dispatch::Request req, dispatch::Args a) {
    auto loaded = co_await load_addons(s);
    auto must = lenient::value_text(req.args, "mustContain");
    auto meta = co_await series_meta(&s.series, s.manifests.client(), std::move(loaded),
                                     a.text("id"), std::move(must), false);
    if (!meta) co_return tl::unexpected(std::move(meta.error()));
    tmdb::Access access{s.records, s.manifests.client(), s.tmdb};
    auto series = co_await tmdb::enrich_meta(access, std::move(*meta));
    co_return media::write_meta(series);
}

awaitable<Outcome> community_command(CommunityServices s, dispatch::Request) {
    auto document = co_await community_document(&s.cache, s.client);
    if (!document) co_return tl::unexpected(std::move(document.error()));
    std::set<std::string> installed;
    for (const auto& entry : installed_addons(s.records, s.prefs))
        installed.insert(transport_url(entry));
    co_return community_records(*document, installed);
}

} // namespace

void register_commands(dispatch::CommandTable& table, Services services) {
    namespace arg = dispatch::arg;
    const std::vector<dispatch::Arg> url = {arg::text("url")};
    table.add(names::cmd::addons_install, url, dispatch::with(services, install_command));
    table.add(names::cmd::addons_manifest, url, dispatch::with(services, manifest_command));
    table.add(names::cmd::addons_remove, url, dispatch::with(services, list_command<remove>));
    table.add(names::cmd::addons_moveUp, url, dispatch::with(services, list_command<move_up>));
    table.add(names::cmd::addons_toggleStreams, url,
              dispatch::with(services, list_command<toggle_streams>));
    table.add(names::cmd::meta_find, {arg::text("type"), arg::text("id")},
              dispatch::with(services, meta_find));
    table.add(names::cmd::series_meta, {arg::text("id")}, dispatch::with(services, series_command));
}

void register_community_commands(dispatch::CommandTable& table, CommunityServices services) {
    table.add(names::cmd::addons_community, dispatch::with(services, community_command));
}

} // namespace vt::addons
