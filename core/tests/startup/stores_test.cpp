// The stores as the start-up opens them: where their files go, with which modes and layouts,
// and that a normal exit finishes the pending record save.
#include "platform/lock_file.h"
#include "startup/core_app.h"
#include "store/prefs_store.h"
#include "store/record_store.h"
#include "support/core_rig.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace vt {
namespace {

using test::ScratchDir;
using test::slurp;

// Runs first, in a child of its own: the child starts the core, puts a record and exits at once.
TEST(StoresAtStartUp, NormalExitFinishesThePendingSave) {
    ScratchDir dir;
    const auto data = dir / "data";
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        test::start_core(data, dir / "cache", "0.0.0");
        auto core = startup::current();
        if (!core || !core->records || !test::first_update_check_ended()) ::_exit(2);
        store::put(*core->records, "settings/tmdbKey", Json("from the child"));
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    auto file = store::read_store_file(slurp(data / "records.json"));
    ASSERT_TRUE(file) << file.error();
    ASSERT_EQ(file->records.size(), 1u);
    EXPECT_EQ(file->records[0].value, Json("from the child"));
}

TEST(StoresAtStartUp, FilesLieInThePrivateDataFolder) {
    ScratchDir dir;
    const auto data = dir / "nested/data";
    test::start_core(data, dir / "cache", "0.0.0");
    auto core = startup::current();
    ASSERT_TRUE(core && core->prefs && core->records);
    ASSERT_TRUE(test::first_update_check_ended());
    EXPECT_EQ(test::mode_of(data), 0700u);
    EXPECT_FALSE(std::filesystem::exists(data / "prefs.json")); // nothing written before a change

    store::update_prefs(*core->prefs, [](store::PrefsData& r) { r.gemini_key = "secret"; });
    store::put(*core->records, "profiles/default/meta",
               Json{{"name", "Me"}, {"kids", false}, {"pin", nullptr}});
    store::flush_all();

    EXPECT_EQ(slurp(data / "prefs.json"), store::write_prefs(store::prefs_snapshot(*core->prefs)));
    EXPECT_EQ(test::mode_of(data / "prefs.json"), 0600u);
    EXPECT_EQ(test::mode_of(data / "records.json"), 0600u);
    auto records = slurp(data / "records.json");
    EXPECT_EQ(
        records.rfind(
            R"({"records":[{"key":"profiles/default/meta","value":{"name":"Me","kids":false,"pin":null},)",
            0),
        0u)
        << records;
}

// A data folder whose lock another process holds is left alone: the core stays unstarted.
TEST(StoresAtStartUp, ADataFolderInUseElsewhereIsNotTouched) {
    if (startup::current()) GTEST_SKIP() << "needs a process whose core has not started";
    ScratchDir dir;
    const auto data = dir / "data";
    std::filesystem::create_directories(data);
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        auto lock = platform::lock_file((data / "vantrel.lock").string());
        char c = lock ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(release[0], &c, 1);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    test::start_core(data, dir / "cache", "0.0.0");
    EXPECT_EQ(startup::current(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(data / "records.json"));
    (void)!::write(release[1], &c, 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

} // namespace
} // namespace vt
