// A store tool made present: downloaded once from the release host (checked against its
// SHA-256, redirects followed), "toolDownloading" posted around it, older versions removed, and
// every failure leaving no executable so the next use tries again.
#include "pcgames/runner.h"
#include "pcgames/tools.h"
#include "pcgames_rig.h"
#include "support/pcgames/fake_tools.h"

#include <gtest/gtest.h>

namespace vt::pcgames {
namespace {

using test::pcgames_events;

// Keeps the events' order. A name is posted when a download begins and null when it ends, so
// {"nile", null} is one complete download.
std::vector<Json> tool_downloading_posts() {
    std::vector<Json> out;
    for (const auto& e : pcgames_events())
        out.push_back(e["toolDownloading"]);
    return out;
}

struct Rig {
    test::PcGamesRig rig;
    test::FakeReleaseHost host;
    StatePtr state;
    fs::path bin;
    // Each route maps a tool to a prefix for its path on the host: {"gogdl", "missing/"} makes its
    // request arrive at /missing/gogdl. Tools without a route are served plainly, as /nile is.
    explicit Rig(const std::map<std::string, std::string>& routes = {}) {
        rig.load();
        state = rig.state();
        bin = state->tools.binFolder;
        host.publish(rig.data() / "releases.json", routes);
    }
    // Blocks until ensure_tool has finished, so files, posts and request counts can be checked
    // straight after it returns.
    tl::expected<fs::path, std::string> ensure(const std::string& store) {
        return async::block_on(ensure_tool(state, store));
    }
};

TEST(PcGamesTools, ADownloadIsCheckedPostedTwiceAndThenUsedAsItIs) {
    Rig r;
    // Leftovers of an older version, one finished and one partial, which the download must clear
    // away. nilefoo.exe shares the first letters but isn't a version of nile, so a cleanup that
    // matched on "nile" alone would wrongly take it.
    test::touch(r.bin / "nile-v1.1.0.exe");
    test::touch(r.bin / "nile-v1.1.0.part");
    test::touch(r.bin / "nilefoo.exe");
    auto path = r.ensure("amazon");
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, r.bin / "nile-v1.2.0.exe");
    EXPECT_EQ(test::slurp(*path), test::fake_tool_text("nile"));
    // The owner needs the execute bit, or the run at the end of this test couldn't start the file.
    EXPECT_EQ(test::mode_of(*path), 0755u);
    EXPECT_EQ(tool_downloading_posts(), (std::vector<Json>{"nile", nullptr}));
    EXPECT_FALSE(fs::exists(r.bin / "nile-v1.1.0.exe"));
    EXPECT_FALSE(fs::exists(r.bin / "nile-v1.1.0.part"));
    // The partial file of this download is gone too, leaving just the finished one.
    EXPECT_FALSE(fs::exists(r.bin / "nile-v1.2.0.part"));
    EXPECT_TRUE(fs::exists(r.bin / "nilefoo.exe"));
    // Present now: no request and no post.
    ASSERT_TRUE(r.ensure("amazon"));
    // Still 1 after two calls: the second found the file at its path and returned it.
    EXPECT_EQ(r.host.requests("/nile"), 1);
    EXPECT_EQ(pcgames_events().size(), 2u);
    // The downloaded fake runs.
    auto run = async::block_on(run_tool(r.state, "amazon", {"list-updates", "--json"}));
    ASSERT_TRUE(run);
    EXPECT_TRUE(run->success) << run->err;
    EXPECT_EQ(run->out, "[]\n");
}

TEST(PcGamesTools, TwoCallersShareOneDownload) {
    Rig r;
    // Both tasks are spawned before either is joined, so the second can arrive while the first is
    // still downloading.
    auto one = async::spawn([s = r.state](async::CancelToken) { return ensure_tool(s, "epic"); });
    auto two = async::spawn([s = r.state](async::CancelToken) { return ensure_tool(s, "epic"); });
    auto a = async::block_on(one.join());
    auto b = async::block_on(two.join());
    // There are two layers to check: the outer result is the join's, the inner one is
    // ensure_tool's own.
    ASSERT_TRUE(a && *a && b && *b);
    EXPECT_EQ(**a, **b);
    EXPECT_EQ(r.host.requests("/legendary"), 1);
}

TEST(PcGamesTools, FailuresLeaveNoExecutableAndTheNextUseTriesAgain) {
    // Each prefix picks a behaviour of the host: a 404, contents that don't match the checksum,
    // and a redirect to the real path.
    Rig r({{"gogdl", "missing/"}, {"aurelia", "wrong/"}, {"legendary", "moved/"}});
    auto gog = r.ensure("gog");
    ASSERT_FALSE(gog);
    EXPECT_EQ(gog.error(),
              "Couldn't download gogdl: the download site answered with status 404 Not Found");
    EXPECT_FALSE(tool_ready(r.bin, "gogdl"));
    // The closing null is posted after a failure as well; without it the tool would go on being
    // shown as downloading.
    EXPECT_EQ(tool_downloading_posts(), (std::vector<Json>{"gogdl", nullptr}));
    EXPECT_FALSE(r.ensure("gog"));
    // The failure isn't remembered: the second call asked the host again, making two requests.
    EXPECT_EQ(r.host.requests("/missing/gogdl"), 2);

    auto steam = r.ensure("steam");
    ASSERT_FALSE(steam);
    EXPECT_EQ(steam.error(),
              "Couldn't download aurelia: the downloaded file didn't match its expected checksum");
    EXPECT_FALSE(fs::exists(r.bin / "aurelia-v0.3.1.exe"));
    // Contents that fail the checksum don't stay behind under the partial name either.
    EXPECT_FALSE(fs::exists(r.bin / "aurelia-v0.3.1.part"));

    auto epic = r.ensure("epic"); // behind a redirect
    ASSERT_TRUE(epic) << epic.error();
    EXPECT_EQ(test::slurp(*epic), test::fake_tool_text("legendary"));
    // Counted at the redirect's target, which shows that the redirect was followed, and just once.
    EXPECT_EQ(r.host.requests("/legendary"), 1);
}

TEST(PcGamesTools, ATableWithoutAChecksumNeverDownloads) {
    Rig r;
    // Writes over the table that the constructor had the host publish. The entry has an address
    // but an empty checksum, and that alone must stop the download.
    test::spit(r.rig.data() / "releases.json",
               R"({"legendary":{"url":"http://127.0.0.1:1/legendary","sha256":""}})");
    // Said as the sign-in says it, with what to do.
    const std::string missing =
        "The Epic Games tool (legendary) isn't installed, and Vantrel can't download it yet. Put "
        "it in place by hand as the README's \"What Vantrel doesn't do\" says, then try again.";
    EXPECT_EQ(r.ensure("epic").error(), missing);
    ::unsetenv("VANTREL_PCGAMES_TOOLS");
    // With no table named by the variable, the answer is the same.
    EXPECT_EQ(r.ensure("epic").error(), missing);
    EXPECT_EQ(r.host.requests("/legendary"), 0);
    // A site that can't be reached is said in plain words, not the transport's.
    test::spit(r.rig.data() / "closed.json",
               R"({"nile":{"url":"http://127.0.0.1:1/nile","sha256":"00"}})");
    ::setenv("VANTREL_PCGAMES_TOOLS", (r.rig.data() / "closed.json").c_str(), 1);
    // This entry has a checksum, so the download is attempted and fails at the connection, before
    // there is anything to compare.
    EXPECT_EQ(r.ensure("amazon").error(),
              "Couldn't download nile: there was no connection to the download site");
    // A folder at the path counts as the tool.
    fs::create_directories(r.bin / "gogdl-v1.4.0.exe");
    // closed.json lists only nile, so this path can't come from a download: the folder is found
    // first and returned as it is.
    EXPECT_EQ(*r.ensure("gog"), r.bin / "gogdl-v1.4.0.exe");
}

} // namespace
} // namespace vt::pcgames
