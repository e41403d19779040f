#include "addons/commands.h"

#include "addons/installed.h"
#include "addons/lookup.h"
#include "args.h"
#include "repos/context.h"

namespace vt::addons {

namespace {

using UrlEdit = void (*)(store::RecordStore&, const std::string&, const std::string&);

template <UrlEdit edit> awaitable<Outcome> list_command(lib::Request req)
{
    auto url = lib::required_text(req.args, "url");
    if (!url)
        co_return tl::unexpected(std::move(url.error()));
    edit(repos::records(*req.app), req.profile_id, *url);
    co_return Json(nullptr);
}

awaitable<Outcome> install_command(lib::Request req)
{
    auto url = lib::required_text(req.args, "url");
    if (!url)
        co_return tl::unexpected(std::move(url.error()));
    auto done = co_await install(&repos::records(*req.app), &repos::manifests(*req.app), req.profile_id, *url);
    if (!done)
        co_return tl::unexpected(std::move(done.error()));
    co_return Json(nullptr);
}

awaitable<Outcome> manifest_command(lib::Request req)
{
    auto url = lib::required_text(req.args, "url");
    if (!url)
        co_return tl::unexpected(std::move(url.error()));
    auto manifest = co_await fetch_manifest(&repos::manifests(*req.app), *url, true);
    if (!manifest)
        co_return tl::unexpected(std::move(manifest.error()));
    co_return manifest_summary(*manifest);
}

awaitable<Outcome> meta_find(lib::Request req)
{
    auto loaded = co_await app::load_addons(req.app);
    auto type = lib::required_text(req.args, "type");
    if (!type)
        co_return tl::unexpected(std::move(type.error()));
    auto id = lib::required_text(req.args, "id");
    if (!id)
        co_return tl::unexpected(std::move(id.error()));
    auto meta = co_await find_meta(repos::client(*req.app), std::move(loaded), *type, *id);
    if (!meta)
        co_return Json(nullptr);
    // TMDB enrichment and, on a kids profile, the kids filter ("kidsBlocked": true when it
    // keeps nothing) plug in here; until then the add-on's answer goes out as it is.
    co_return models::write_meta(*meta);
}

awaitable<Outcome> series_command(lib::Request req)
{
    auto loaded = co_await app::load_addons(req.app);
    auto must = bridge::value_text(req.args, "mustContain");
    auto id = lib::required_text(req.args, "id");
    if (!id)
        co_return tl::unexpected(std::move(id.error()));
    auto meta = co_await series_meta(&repos::series_cache(*req.app), repos::client(*req.app), std::move(loaded), *id,
                                     std::move(must), false);
    if (!meta)
        co_return tl::unexpected(std::move(meta.error()));
    // TMDB enrichment plugs in here.
    co_return models::write_meta(*meta);
}

} // namespace

void register_commands(lib::CommandTable& table)
{
    table.add("addons.install", install_command);
    table.add("addons.manifest", manifest_command);
    table.add("addons.remove", list_command<remove>);
    table.add("addons.moveUp", list_command<move_up>);
    table.add("addons.toggleStreams", list_command<toggle_streams>);
    table.add("meta.find", meta_find);
    table.add("series.meta", series_command);
}

} // namespace vt::addons
