/*
 * Joins the phone companion to the program's start-up. The stores are wrapped in library closures
 * and handed to init, and the command, publish and start hooks then find the hub through
 * current(). Publish and start do nothing while no hub is set, so init_with_stores must run before
 * them.
 */
#include "companion/area.h"

#include "companion/commands.h"
#include "companion/state.h"
#include "library/library.h"
#include "profiles/current.h"
#include "store/prefs_store.h"
#include "store/record_store.h"

namespace vt::companion {

void init_with_stores(const std::filesystem::path& data_dir, std::string version,
                      std::shared_ptr<store::RecordStore> records,
                      std::shared_ptr<store::PrefsStore> prefs) {
    Library lib;
    // The profile is looked up inside each call, so a profile switch takes effect on the next read
    // or change.
    lib.titles = [records, prefs] {
        return library::library(*records, profiles::current(*records, *prefs).id);
    };
    lib.add = [records, prefs](const media::MetaPreview& title) {
        library::add_to_library(*records, profiles::current(*records, *prefs).id, title);
    };
    lib.remove = [records, prefs](const std::string& id) {
        library::remove_from_library(*records, profiles::current(*records, *prefs).id, id);
    };
    init(data_dir, std::move(version), std::move(lib));
}

void area_commands(dispatch::CommandTable& table, startup::CoreApp&) {
    register_commands(table, {[] { return current(); }});
}

void area_publish(startup::CoreApp&) {
    if (auto hub = current()) publish_state(*hub);
}

void area_start(startup::CoreApp&) {
    // The captured pointer keeps the hub alive until start has run.
    if (auto hub = current()) async::post_blocking([hub] { start(hub); });
}

} // namespace vt::companion
