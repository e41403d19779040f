// Runs the stream-text fuzz target without libFuzzer: every corpus file, then a fixed number
// of inputs mutated from them with a seeded generator (bit flips, cut and repeated pieces,
// splices, long runs, flags and tags), so the normal test run exercises the target too.
#include "release_corpus.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

// Feeds every text of a corpus folder unchanged to the fuzz target, then keeps drawing a corpus
// text, mutating it and feeding the result until the requested number is reached. One generator
// serves both the choice of text and the mutations, so each input depends on the draws made before
// it. What the target returns isn't looked at: a bad input shows by ending the process, while the
// exit codes of main cover wrong usage and an empty corpus.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

const char* const kPieces[] = {"S01E02",
                               "1x02",
                               " - 007",
                               "Ep.",
                               "2160p",
                               "HDR10+",
                               "DV",
                               "REMUX",
                               "AV1",
                               "[RD download]",
                               "1,5 GB",
                               "TiB",
                               "\xF0\x9F\x87\xAC\xF0\x9F\x87\xA7",
                               "\xF0\x9F\x87\xAE\xF0\x9F\x87\xB9",
                               "Dual Audio",
                               "ITA",
                               "\n--\n",
                               "\xFF",
                               "\xC3",
                               "1h 30m",
                               "(2021)",
                               "\xD9\xA3"};

std::string mutate(std::string s, const std::vector<std::string>& corpus, std::mt19937_64& rng) {
    // Gives an index from 0 to n - 1; the test for 0 avoids a division by zero.
    auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); };
    int steps = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < steps; ++i) {
        // Values 0 to 4 have their own case and 5 falls to default. The steps build on one
        // another, so a cut may leave an empty text for the next one; cases 0, 2 and 3 check for
        // that.
        switch (rng() % 6) {
        case 0: // flip a bit
            if (!s.empty()) s[pick(s.size())] ^= static_cast<char>(1 << (rng() % 8));
            break;
        case 1: // insert a known piece
            // One more than the size, so a piece can also land at the very end, and an empty text
            // can still grow.
            s.insert(pick(s.size() + 1), kPieces[pick(std::size(kPieces))]);
            break;
        case 2: { // repeat a piece of the text
            if (s.empty()) break;
            auto at = pick(s.size());
            // Stays inside the text: with 10 bytes and at = 9, min(16, 1) is 1, pick(1) is 0 and
            // len is 1.
            auto len = 1 + pick(std::min<std::size_t>(16, s.size() - at));
            std::string part = s.substr(at, len);
            std::size_t times = 1 + pick(2000);
            std::string run;
            // At most 16 bytes 2000 times, so a run reaches 32000 bytes, within the limit of
            // 65536.
            for (std::size_t k = 0; k < times && run.size() < (1 << 16); ++k)
                run += part;
            s.insert(at, run);
            break;
        }
        case 3: // cut a piece
            if (!s.empty()) {
                auto at = pick(s.size());
                s.erase(at, 1 + pick(s.size() - at));
            }
            break;
        case 4: // splice another corpus text
            // Needs a corpus that isn't empty, which main checks before the first mutation. A text
            // shorter than the drawn length is taken whole.
            s += corpus[pick(corpus.size())].substr(0, 1 + pick(200));
            break;
        default: // a long run of one character
            s.insert(pick(s.size() + 1), std::string(1 + pick(20000), "0 1-e."[pick(6)]));
            break;
        }
    }
    return s;
}

int run(const std::string& input) {
    return LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()),
                                  input.size());
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <corpus folder> <mutated inputs>\n", argv[0]);
        return 2;
    }
    auto corpus = vt::test::corpus_texts(argv[1]);
    // Stopping here keeps a mistyped folder from passing as a run that tested nothing.
    if (corpus.empty()) {
        std::fprintf(stderr, "no corpus in %s\n", argv[1]);
        return 1;
    }
    // Text that is no number gives 0, and then just the corpus itself is replayed.
    long mutations = std::strtol(argv[2], nullptr, 10);
    auto start = std::chrono::steady_clock::now();
    for (const auto& text : corpus)
        run(text);
    std::mt19937_64 rng(17);
    for (long i = 0; i < mutations; ++i)
        run(mutate(corpus[rng() % corpus.size()], corpus, rng));
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - start)
                  .count();
    std::printf("%zu corpus inputs and %ld mutated inputs in %lld ms\n", corpus.size(), mutations,
                static_cast<long long>(ms));
    return 0;
}
