// "subsync.align" end to end in the core: the subtitle file from a local server, the stretches
// as the player writes them into the private run-time folder, and the answers on espeak-ng
// speech, in the order of the failures.
#include "dispatch/command_table.h"
#include "remotes/log.h"
#include "speech_fixture.h"
#include "subtitles/align.h"
#include "subtitles/commands.h"
#include "subtitles/timing.h"
#include "support/fake_web.h"
#include "support/scratch.h"
#include "wav_writer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>

namespace vt::subsync {
namespace {

namespace fs = std::filesystem;
using speech::Fixture;

// Subtitle files by path, served from 127.0.0.1; a path not set answers 404.
struct SubtitleServer {
    test::FakeServer server;
    std::mutex lock;
    std::map<std::string, std::string> files; // under lock
    SubtitleServer() {
        server.on_get("/.*", [this](const test::WebRequest& req, test::WebAnswer& res) {
            std::lock_guard guard(lock);
            auto it = files.find(req.path);
            if (it == files.end()) {
                res.status = 404;
                return;
            }
            res.set(it->second, "application/x-subrip");
        });
        server.start();
    }
    std::string put(const std::string& path, std::string bytes) {
        std::lock_guard guard(lock);
        files[path] = std::move(bytes);
        return server.base() + path;
    }
};

struct AlignRig {
    test::ScratchDir runtime;
    fs::path folder;
    SubtitleServer subtitles;
    std::shared_ptr<dispatch::CommandTable> table = std::make_shared<dispatch::CommandTable>();
    int made = 0;

    AlignRig() {
        ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        folder = *remotes::private_runtime_folder();
        subtitles::register_commands(*table, {});
    }
    ~AlignRig() { ::unsetenv("XDG_RUNTIME_DIR"); }
    // A stretch of the speech written where the player writes them.
    fs::path stretch(double from, double seconds = 150) {
        const fs::path path = folder / ("vantrel-subsync-test-" + std::to_string(++made) + ".wav");
        EXPECT_TRUE(Fixture::get().cut(path, from, seconds));
        return path;
    }
    Outcome align(const std::string& url, Json stretches) {
        Json args = {{"subtitleUrl", url}};
        if (!stretches.is_null()) args["stretches"] = std::move(stretches);
        dispatch::Request req{1, "subsync.align", std::move(args), "default"};
        return async::block_on(dispatch::dispatch(table, std::move(req)));
    }
    std::string error(const std::string& url, Json stretches) {
        auto r = align(url, std::move(stretches));
        return r ? "ok: " + r->dump() : r.error();
    }
};

Json stretch_args(const std::vector<std::pair<double, fs::path>>& list) {
    Json out = Json::array();
    for (const auto& [start, path] : list)
        out.push_back({{"start", start}, {"path", path.string()}});
    return out;
}

class SubtitleAlign : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(Fixture::get().ok()) << "espeak-ng or sox failed"; }
};

TEST_F(SubtitleAlign, FailuresInTheOrderOfTheSteps) {
    AlignRig rig;
    const std::string good = rig.subtitles.put("/good.srt", Fixture::get().srt(0));
    const fs::path a = rig.stretch(0), b = rig.stretch(30);
    const Json both = stretch_args({{0, a}, {30, b}});

    EXPECT_EQ(rig.error("", both), "missing subtitleUrl");
    EXPECT_EQ(rig.error(rig.subtitles.server.base() + "/none.srt", both),
              "Couldn't get the subtitles (404)");
    const std::string refused = rig.error("http://127.0.0.1:1/x.srt", both);
    EXPECT_TRUE(refused.starts_with("Couldn't get the subtitles: ")) << refused;
    EXPECT_GT(refused.size(), std::string("Couldn't get the subtitles: ").size());
    EXPECT_TRUE(fs::exists(a) && fs::exists(b)); // no stretch read when the download failed

    for (const Json& none : {Json(), Json::array(), Json("x"),
                             Json::array({{{"start", 0}},
                                          {{"path", a.string()}},
                                          {{"start", "0"}, {"path", a.string()}},
                                          {{"start", 0}, {"path", 7}}})})
        EXPECT_EQ(rig.error(good, none), unreadable_audio) << none.dump();
    EXPECT_TRUE(fs::exists(a));

    // Nine cues: too few, and the stretch is gone all the same.
    std::string nine;
    for (int i = 1; i <= 9; ++i)
        nine += std::to_string(i) + "\n00:00:0" + std::to_string(i) + ",000 --> 00:00:0" +
                std::to_string(i) + ",500\nx\n\n";
    EXPECT_EQ(rig.error(rig.subtitles.put("/nine.srt", nine), stretch_args({{0, a}})),
              too_few_lines);
    EXPECT_FALSE(fs::exists(a));
    // The same when the audio is unreadable: the audio's sentence comes first.
    EXPECT_EQ(rig.error(rig.subtitles.put("/nine.srt", nine), stretch_args({{0, a}})),
              unreadable_audio);

    // An 8-second stretch never matches: alone it gives no answer; beside a good one it is left
    // out, and the good one decides as it would alone.
    const fs::path lone = rig.stretch(40, 8);
    EXPECT_EQ(rig.error(good, stretch_args({{40, lone}})), no_match);
    const fs::path alone = rig.stretch(30);
    const std::string decided = rig.error(good, stretch_args({{0, alone}}));
    const fs::path short_one = rig.stretch(40, 8);
    EXPECT_EQ(rig.error(good, stretch_args({{0, b}, {40, short_one}})), decided);
    EXPECT_EQ(decided.rfind("ok: ", 0), 0u) << decided;
    EXPECT_FALSE(fs::exists(b));
    EXPECT_FALSE(fs::exists(short_one));
}

TEST_F(SubtitleAlign, OnlyRegularFilesInThePrivateFolderAreReadAndDeleted) {
    AlignRig rig;
    const std::string good = rig.subtitles.put("/good.srt", Fixture::get().srt(0));
    test::ScratchDir elsewhere;
    const fs::path outside = elsewhere / "holiday.wav";
    ASSERT_TRUE(Fixture::get().cut(outside, 0, 150));
    const fs::path link = rig.folder / "link.wav";
    fs::create_symlink(outside, link);
    // Past 256 MiB (sparse, so it costs no disk).
    const fs::path big = rig.folder / "big.wav";
    {
        const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t(max_stretch_bytes) + 1), 0);
        ::close(fd);
    }
    const fs::path dotted = rig.folder / ".." / "escape.wav";
    ASSERT_TRUE(Fixture::get().cut(dotted, 0, 150));
    EXPECT_EQ(rig.error(good, stretch_args({{0, outside}, {0, link}, {0, big}, {0, dotted}})),
              unreadable_audio);
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists(big));
    EXPECT_TRUE(fs::exists(dotted));
    // One good stretch among them is enough; the others stay.
    const fs::path a = rig.stretch(0);
    const auto r = rig.align(good, stretch_args({{0, outside}, {0, a}, {0, link}}));
    ASSERT_TRUE(r) << r.error();
    EXPECT_FALSE(fs::exists(a));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::is_symlink(link));
}

TEST_F(SubtitleAlign, FindsTheShiftAndTheSpeedOnSpeech) {
    AlignRig rig;
    const Fixture& speech = Fixture::get();
    struct Case {
        const char* what;
        std::string bytes;
        double delay, speed;
    };
    const std::string early = speech.srt(2.37), late = speech.srt(-4.80);
    const Case cases[] = {
        {"in time", speech.srt(0), 0, 1},
        {"2.37 s early", early, 2.37, 1},
        {"4.80 s late", late, -4.80, 1},
        {"for 23.976 frames a second, played at 25", speech.srt(0, speed_factors[1]), 0,
         speed_factors[1]},
        {"early as ASS", speech.converted(early, ".ass"), 2.37, 1},
        {"late as WebVTT", speech.converted(late, ".vtt"), -4.80, 1},
        {"early in UTF-16LE", speech.converted(early, "UTF-16LE"), 2.37, 1},
        {"early in UTF-16BE", speech.converted(early, "UTF-16BE"), 2.37, 1},
    };
    int n = 0;
    for (const auto& c : cases) {
        ASSERT_FALSE(c.bytes.empty()) << c.what;
        const std::string url = rig.subtitles.put("/" + std::to_string(++n) + ".srt", c.bytes);
        const fs::path a = rig.stretch(0), b = rig.stretch(30);
        const auto r = rig.align(url, stretch_args({{0, a}, {30, b}}));
        ASSERT_TRUE(r) << c.what << ": " << r.error();
        EXPECT_NEAR((*r)["delay"].get<double>(), c.delay, 0.1) << c.what;
        EXPECT_EQ((*r)["speed"].get<double>(), c.speed) << c.what;
        EXPECT_GE((*r)["clarity"].get<double>(), 1.12) << c.what;
        EXPECT_FALSE(fs::exists(a) || fs::exists(b)) << c.what;
    }
    // One stretch alone is enough too.
    const auto one =
        rig.align(rig.subtitles.put("/one.srt", early), stretch_args({{30, rig.stretch(30)}}));
    ASSERT_TRUE(one) << one.error();
    EXPECT_NEAR((*one)["delay"].get<double>(), 2.37, 0.1);
}

// The FFT's coarse scores give the direct sum's answers on the speech.
TEST_F(SubtitleAlign, TheFftPassGivesTheDirectAnswers) {
    const Fixture& speech = Fixture::get();
    test::ScratchDir dir;
    std::vector<StretchProfile> stretches;
    for (double from : {0.0, 30.0}) {
        const fs::path path = dir / "cut.wav";
        ASSERT_TRUE(speech.cut(path, from, 150));
        const auto audio = read_wav_mono(test::slurp(path));
        ASSERT_TRUE(audio);
        stretches.push_back({from, voice_activity(audio->rate, audio->samples)});
    }
    for (double delay : {0.0, 2.37, -4.80}) {
        for (double speed : {1.0, speed_factors[1], 0.96}) {
            const auto cues = read_cue_times(speech.srt(delay, speed));
            const auto fft = find_timing(cues, stretches, CoarsePass::fft);
            const auto direct = find_timing(cues, stretches, CoarsePass::direct);
            ASSERT_TRUE(fft && direct) << delay << " " << speed;
            EXPECT_EQ(fft->dump(), direct->dump()) << delay << " " << speed;
            // Every factor's match too, on one of the cases (the direct sum is slow).
            if (delay != 2.37 || speed != 1.0) continue;
            for (const auto& stretch : stretches)
                for (double factor : speed_factors) {
                    std::vector<CueSpan> scaled;
                    for (const auto& c : cues)
                        scaled.push_back({c.start * factor, c.end * factor});
                    const auto f = align_stretch(scaled, stretch.start, stretch.profile);
                    const auto d =
                        align_stretch(scaled, stretch.start, stretch.profile, CoarsePass::direct);
                    ASSERT_EQ(f.has_value(), d.has_value());
                    if (f) {
                        EXPECT_EQ(f->offset, d->offset);
                        EXPECT_EQ(f->clarity, d->clarity);
                        EXPECT_EQ(f->score, d->score);
                    }
                }
        }
    }
}

// The speech profiles of the stretches of a recording that begin at starts, 150 s each, as the
// player decodes them.
std::vector<StretchProfile> profiles(const Fixture& speech, std::initializer_list<double> starts) {
    test::ScratchDir dir;
    std::vector<StretchProfile> out;
    for (double from : starts) {
        const fs::path path = dir / "cut.wav";
        if (!speech.cut(path, from, 150)) continue;
        const auto audio = read_wav_mono(test::slurp(path));
        if (audio) out.push_back({from, voice_activity(audio->rate, audio->samples)});
    }
    return out;
}

// A talk whose lines come at a steady rhythm (pauses cycling 3-4-5 s, or always 4 s) has rivals
// of the best lag one line away; as with pauses in no pattern, its subtitles are found shifted
// within 0.1 s from one stretch or three, and another text's subtitles are refused.
TEST_F(SubtitleAlign, SteadyAndIrregularSpeechSyncAndAnotherTextIsRefused) {
    const Fixture* talks[] = {&Fixture::talk("3,4,5"), &Fixture::talk("4"), &Fixture::talk("")};
    const char* names[] = {"pauses of 3-4-5 s", "pauses of 4 s", "irregular pauses"};
    for (int t = 0; t < 3; ++t) {
        const Fixture& talk = *talks[t];
        ASSERT_TRUE(talk.ok()) << names[t];
        const auto one = profiles(talk, {30}), three = profiles(talk, {30, 180, 330});
        ASSERT_EQ(one.size(), 1u);
        ASSERT_EQ(three.size(), 3u);
        for (double delay : {-4.0, -2.5, -1.0, 0.0, 1.3, 2.5, 4.0}) {
            const auto cues = read_cue_times(talk.srt(delay));
            for (const auto* stretches : {&one, &three}) {
                const auto r = find_timing(cues, *stretches);
                ASSERT_TRUE(r) << names[t] << ", " << delay << " s, " << stretches->size()
                               << " stretches: " << r.error();
                EXPECT_NEAR((*r)["delay"].get<double>(), delay, 0.1) << names[t];
                EXPECT_EQ((*r)["speed"].get<double>(), 1.0) << names[t];
            }
        }
        // Another text at the same rhythm: the lines of this talk in another order, each pause
        // kept; and the subtitles of a talk at another rhythm (the steady ones say the same
        // lines in the same order, so a steady talk is measured against the irregular one).
        const auto& lines = talk.sentences();
        std::vector<std::size_t> order(lines.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = (i * 7 + 3) % order.size();
        std::vector<CueSpan> shuffled;
        double at = lines[0].start;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const double said = lines[order[i]].end - lines[order[i]].start;
            shuffled.push_back({at, at + said});
            if (i + 1 < lines.size()) at += said + lines[i + 1].start - lines[i].end;
        }
        for (const auto* stretches : {&one, &three}) {
            const auto wrong = find_timing(shuffled, *stretches);
            EXPECT_FALSE(wrong) << names[t] << ", lines in another order: " << wrong->dump();
        }
        const auto other = find_timing(read_cue_times(talks[t == 2 ? 0 : 2]->srt(0)), three);
        EXPECT_FALSE(other) << names[t] << ", another talk: " << other->dump();
    }
}

// A narration with the same pause after sentences of every length: its lines start at no
// rhythm, so one lag fits clearly and is found within 0.1 s from one, two or three stretches as
// the player picks them. So too when the narration says a round of lines again and again, each
// round within the search's reach: lags a round apart fit alike and show the same lines, and the
// smaller is the answer. One sentence said again and again after the same pause is truly
// periodic (lags a line apart fit equally well) and is refused.
TEST_F(SubtitleAlign, VariedSentencesAfterAFixedPauseSyncAndPeriodicSpeechIsRefused) {
    struct Rhythm {
        const char* what;
        const Fixture& talk;
    };
    const Rhythm rhythms[] = {
        {"varied sentences, 4 s after each", Fixture::talk("4", "varied")},
        {"varied sentences, 2.5 s after each", Fixture::talk("2.5", "varied")},
        {"varied sentences, 3 and 5 s in turn", Fixture::talk("3,5", "varied")},
        {"a round of 14 lines every 85 s, 4 s after each", Fixture::talk("4", "one")},
    };
    for (const auto& rhythm : rhythms) {
        ASSERT_TRUE(rhythm.talk.ok()) << rhythm.what;
        const std::vector<StretchProfile> picks[] = {profiles(rhythm.talk, {30}),
                                                     profiles(rhythm.talk, {120, 330}),
                                                     profiles(rhythm.talk, {30, 180, 330})};
        for (double delay : {-4.0, -2.5, 0.0, 2.5, 4.0}) {
            const auto cues = read_cue_times(rhythm.talk.srt(delay));
            for (const auto& stretches : picks) {
                const auto r = find_timing(cues, stretches);
                ASSERT_TRUE(r) << rhythm.what << ", " << delay << " s, " << stretches.size()
                               << " stretches: " << r.error();
                EXPECT_NEAR((*r)["delay"].get<double>(), delay, 0.1)
                    << rhythm.what << ", " << stretches.size() << " stretches";
                EXPECT_EQ((*r)["speed"].get<double>(), 1.0) << rhythm.what;
            }
        }
    }
    const Fixture& periodic = Fixture::talk("4", "same");
    ASSERT_TRUE(periodic.ok());
    const auto one = profiles(periodic, {30}), three = profiles(periodic, {30, 180, 330});
    for (double delay : {-4.0, 0.0, 2.5})
        for (const auto* stretches : {&one, &three}) {
            const auto r = find_timing(read_cue_times(periodic.srt(delay)), *stretches);
            EXPECT_FALSE(r) << "one sentence again and again, " << delay << " s, "
                            << stretches->size() << " stretches: " << r->dump();
        }
}

} // namespace
} // namespace vt::subsync
