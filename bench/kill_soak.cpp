// The kill loop's soak run: 2,000 rounds (or the number given) of a child changing one data
// folder's stores, killed at a random moment, the folder checked by a fresh open each time.
// Prints its progress every 100 rounds, then the rounds, the steps saved and the time; exits 1
// at the first unsound round.
#include "kill_loop.h"

#include "support/scratch.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    using namespace vt::test;
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
    const fs::path root = private_root() / "kill-soak";
    fs::remove_all(root);
    vt::test::kill::AddonPeer peer;
    vt::test::kill::Loop loop{VT_KILL_CHILD, root / "data", peer.base()};
    fs::create_directories(loop.data);
    const auto start = std::chrono::steady_clock::now();
    int with_progress = 0;
    for (int i = 0; i < rounds; ++i) {
        const std::int64_t before = loop.done;
        auto round = loop.round();
        if (!round.problems.empty()) {
            std::fprintf(stderr, "round %d (steps %lld…%lld):\n", i,
                         static_cast<long long>(before + 1),
                         static_cast<long long>(round.done + 1));
            for (const auto& p : round.problems)
                std::fprintf(stderr, "  %s\n", p.c_str());
            return 1;
        }
        with_progress += round.done > before;
        if ((i + 1) % 100 == 0)
            std::fprintf(
                stderr, "%d rounds sound so far, %.0f s\n", i + 1,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d rounds sound, %lld steps saved, %d rounds with progress, %.1f s\n", rounds,
                static_cast<long long>(loop.done), with_progress, seconds);
    fs::remove_all(root);
    return 0;
}
