// The start-up that vt_init runs: folders, the first values kept, and a later start that only
// makes every state go out again.
#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "remotes/registry.h"
#include "startup/areas.h"
#include "startup/core_app.h"
#include "support/capture.h"
#include "support/core_rig.h"
#include "vantrel_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <unistd.h>

using namespace vt;
using test::Capture;
namespace fs = std::filesystem;

namespace {

fs::path scratch() {
    auto dir = fs::temp_directory_path() / ("vt-start-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    return dir;
}

// Whether a source file of core/src/<folder>/ names the command's row: its constant in the list
// of names (cmd::library_add for "library.add") or its name as a literal.
bool row_in_folder(const std::string& name, std::string_view folder) {
    std::string constant = "cmd::" + name;
    std::replace(constant.begin(), constant.end(), '.', '_');
    const std::string literal = '"' + name + '"';
    std::error_code ec;
    for (const auto& entry :
         fs::directory_iterator(test::source_tree() / "core/src" / folder, ec)) {
        if (entry.path().extension() != ".cpp") continue;
        const std::string text = test::slurp(entry.path());
        const auto names_it = [&](const std::string& needle) {
            for (auto at = text.find(needle); at != std::string::npos;
                 at = text.find(needle, at + 1)) {
                const auto next = at + needle.size();
                if (next == text.size() ||
                    !(std::isalnum(static_cast<unsigned char>(text[next])) || text[next] == '_'))
                    return true;
            }
            return false;
        };
        if (names_it(constant) || text.find(literal) != std::string::npos) return true;
    }
    return false;
}

// Each command of names.def and the area whose section lists it.
std::map<std::string, std::string> sections_of_commands() {
    static const std::regex line(R"(\s*VT_(AREA|CMD|CMD_BARE)\(\s*(\w+)\s*(?:,\s*(\w+)\s*)?\).*)");
    std::map<std::string, std::string> out;
    std::istringstream text(test::slurp(test::source_tree() / "core/include/names.def"));
    std::string area;
    for (std::string l; std::getline(text, l);) {
        std::smatch m;
        if (!std::regex_match(l, m, line)) continue;
        if (m[1] == "AREA")
            area = m[2];
        else
            out[m[3].matched ? m[2].str() + '.' + m[3].str() : m[2].str()] = area;
    }
    return out;
}

std::size_t events_named(const std::string& name) {
    std::size_t n = 0;
    for (auto& text : Capture::instance().texts())
        if (text.find(R"("n":")" + name + '"') != std::string::npos) ++n;
    return n;
}

TEST(Start, FirstStartBuildsEverythingALaterOneOnlyRepublishes) {
    auto root = scratch();
    bridge::set_poster(&Capture::post);
    bridge::set_port(5);
    EXPECT_EQ(startup::current(), nullptr);

    test::start_core(root / "data" / "deep", root / "cache" / "deep", "0.3.12");
    EXPECT_TRUE(fs::is_directory(root / "data" / "deep"));
    EXPECT_TRUE(fs::is_directory(root / "cache" / "deep"));
    EXPECT_TRUE(fs::is_directory(root / "cache" / "deep" / "images"));
    auto first = startup::current();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(startup::cache_dir(), root / "cache" / "deep");
    EXPECT_EQ(startup::current_profile_id(*first), "default");
    EXPECT_TRUE(test::first_update_check_ended());
    // The start-up handed remote input the running game's link.
    EXPECT_TRUE(remotes::shared().game.is_set());
    EXPECT_FALSE(remotes::game_state(remotes::shared()).session);

    bridge::emit_state("frame.test", 1);
    bridge::emit_state("frame.test", 1);
    EXPECT_EQ(events_named("frame.test"), 1u);

    test::start_core(root / "other-data", root / "other-cache", "9.9.9");
    EXPECT_EQ(startup::current(), first);
    EXPECT_EQ(startup::cache_dir(), root / "cache" / "deep");
    EXPECT_FALSE(fs::exists(root / "other-data"));
    EXPECT_FALSE(fs::exists(root / "other-cache"));
    bridge::emit_state("frame.test", 1); // forgotten by the later start: goes out again
    EXPECT_EQ(events_named("frame.test"), 2u);
    // The first pass builds the (empty) calendar and saves it on the writer's thread: that write
    // ends before the folder goes.
    for (int i = 0; i < 500 && !fs::exists(root / "cache" / "deep" / "calendar.json"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    save::flush_all();
    fs::remove_all(root);
}

// Every command the core registers is listed by an area, and its row is in that area's folder:
// the area's name, or the folder the area names. The registered commands and those of names.def
// are the same, each in the section of its area's folder.
TEST(Start, EveryCommandBelongsToAnArea) {
    auto root = scratch();
    bridge::set_poster(&Capture::post);
    bridge::set_port(5);
    test::start_core(root / "data", root / "cache", "0.3.12");
    const auto table = startup::build_commands(*startup::current());
    const auto names = table->names();
    const auto sections = sections_of_commands();
    EXPECT_GT(names.size(), 60u);
    for (const auto& name : names) {
        const auto* area = startup::area_of(name);
        EXPECT_NE(area, nullptr) << name << " is listed by no area";
        if (!area) continue;
        const auto folder = startup::folder_of(*area);
        EXPECT_TRUE(row_in_folder(name, folder))
            << name << " is listed by " << area->name << ", but core/src/" << folder
            << "/ has no row of it";
        const auto section = sections.find(name);
        if (section == sections.end())
            ADD_FAILURE() << name << " is registered but not in names.def";
        else
            EXPECT_EQ(section->second, folder) << name << "'s section of names.def";
    }
    const std::set<std::string, std::less<>> registered(names.begin(), names.end());
    for (const std::string_view listed : names::commands)
        EXPECT_TRUE(registered.contains(listed))
            << listed << " is in names.def, but no area registers it";
    EXPECT_EQ(sections.size(), names::commands.size());

    EXPECT_EQ(startup::area_of("bogus.call"), nullptr);
    EXPECT_EQ(startup::area_of("profilesX.add"), nullptr);
    EXPECT_EQ(startup::area_of("search")->name, "catalog");
    EXPECT_EQ(startup::area_of("search.history")->name, "extras");
    EXPECT_EQ(startup::area_of("ratings")->name, "extras");
    EXPECT_EQ(startup::area_of("update.check")->name, "updater");
    EXPECT_EQ(startup::area_of("profiles.add")->name, "profiles");
    // The started core may still be saving a store there: that write ends before the folder goes.
    // Its own writers (downloads, retro, companion) may still add a file while it goes, so the
    // clean-up is best effort rather than part of what the test checks.
    save::flush_all();
    std::error_code ec;
    fs::remove_all(root, ec);
}

} // namespace
