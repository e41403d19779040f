// The kill loop's child: opens the stores of one data folder as the core does, registers the
// profile, library, add-on and ambient command rows over them and makes step after step (see
// kill_steps.h) until it is killed. After each step it waits until both stores are on disk and
// then writes the step's number to file descriptor 3, so the parent knows what must survive.
//
// kill_child <data folder> <first step> <add-on peer base>
#include "addons/commands.h"
#include "addons/manifest_cache.h"
#include "ambient/ambient.h"
#include "dispatch/command_table.h"
#include "library/commands.h"
#include "profiles/current.h"
#include "runtime/async.h"
#include "store/prefs_store.h"
#include "store/record_store.h"

#include "kill_steps.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

using namespace vt;
using namespace vt::test::kill;

namespace {

Json title(std::int64_t step) {
    return Json{{"id", title_id(step)}, {"name", title_name(step)}, {"type", "movie"}};
}

// The command and its arguments for one step.
std::pair<std::string, Json> command_for(std::int64_t step, const std::string& peer) {
    switch (kind_of(step)) {
    case Kind::LibraryAdd:
        return {"library.add", Json{{"meta", title(step)}}};
    case Kind::ProgressSave:
        return {"progress.save", Json{{"meta", title(step - 1)},
                                      {"videoId", title_id(step - 1)},
                                      {"positionMs", step},
                                      {"durationMs", 1000000000}}};
    case Kind::AmbientSet:
        return {"ambient.set",
                Json{{"enabled", step % 2 == 0}, {"timeoutMinutes", ambient_minutes(step)}}};
    case Kind::LibraryRemove:
        return {"library.remove", Json{{"id", title_id(step - kRemoveAfter)}}};
    case Kind::AddonInstall:
        return {"addons.install", Json{{"url", peer + addon_path(step)}}};
    case Kind::ProfileAdd:
        return {"profiles.add", Json{{"name", profile_name(step)}}};
    }
    return {};
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: kill_child <data folder> <first step> <peer base>\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const std::int64_t first = std::strtoll(argv[2], nullptr, 10);
    const std::string peer = argv[3];

    auto prefs = store::load_prefs(dir / "prefs.json");
    auto records = store::open(dir / "records.json");
    addons::ManifestCache manifests;
    auto table = std::make_shared<dispatch::CommandTable>();
    profiles::register_commands(*table, {*records, *prefs});
    library::register_commands(*table, {*records});
    addons::register_commands(*table, {*records, *prefs, manifests});
    ambient::register_commands(*table, {*prefs});

    for (std::int64_t step = first;; ++step) {
        auto [name, args] = command_for(step, peer);
        dispatch::Request req{step, name, std::move(args), profiles::current(*records, *prefs).id};
        auto outcome = async::block_on(dispatch::dispatch(table, std::move(req)));
        if (!outcome) {
            std::fprintf(stderr, "step %lld (%s) failed: %s\n", static_cast<long long>(step),
                         name.c_str(), outcome.error().c_str());
            return 1;
        }
        records->writer->flush(); // prefs are saved on this thread already
        const std::string line = std::to_string(step) + "\n";
        if (::write(3, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 1;
    }
}
