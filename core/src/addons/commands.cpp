/*
 * Connects the add-on commands to the functions that do the work. A handler receives its services,
 * the request and, where the command has one, the "url" argument; it calls or awaits the matching
 * function and replies with Json or passes the error text on. The service structs carry
 * references, so the stores and caches must outlive any command still running.
 */
#include "addons/commands.h"
#include "names/addons.h"

#include "addons/community.h"
#include "addons/installed.h"
#include "dispatch/args.h"
#include "dispatch/command_table.h"

namespace vt::addons {

namespace {

using UrlEdit = void (*)(store::RecordStore&, const std::string&, const std::string&);

// The edit is a template argument, so each list function gets its own handler without a wrapper.
// The reply is null whether or not the URL matched an entry.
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
    // The true lets a cached manifest answer, unlike install, which fetches anew.
    auto manifest = co_await fetch_manifest(&s.manifests, a.text("url"), true);
    if (!manifest) co_return tl::unexpected(std::move(manifest.error()));
    co_return manifest_summary(*manifest);
}

awaitable<Outcome> community_command(CommunityServices s, dispatch::Request) {
    auto document = co_await community_document(&s.cache, s.client);
    if (!document) co_return tl::unexpected(std::move(document.error()));
    // Collected after the await, so the marks reflect the list as it stands when the reply is
    // built.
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
}

void register_community_commands(dispatch::CommandTable& table, CommunityServices services) {
    table.add(names::cmd::addons_community, dispatch::with(services, community_command));
}

} // namespace vt::addons
