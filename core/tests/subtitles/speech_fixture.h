// Speech at known times: espeak-ng sentences placed by sox over three minutes of quiet noise,
// 16 kHz mono, with the SubRip text of their true times and the copies the tests serve: shifted,
// stretched, as ASS and WebVTT (ffmpeg) and as UTF-16 with a mark (iconv). Made once a process.
#pragma once

#include "subtitles/audio.h"
#include "support/scratch.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace vt::subsync::speech {

namespace fs = std::filesystem;

struct Sentence {
    double start = 0, end = 0;
};

class Fixture {
  public:
    static const Fixture& get() {
        static const Fixture made;
        return made;
    }
    bool ok() const { return ok_; }
    const fs::path& folder() const { return dir_.path(); }
    fs::path audio() const { return dir_ / "speech.wav"; }
    const std::vector<Sentence>& sentences() const { return sentences_; }
    // The sentences' cues written so that showing a cue at t × speed + delay puts it back on
    // the speech.
    std::string srt(double delay, double speed = 1.0) const {
        std::string out;
        int n = 0;
        for (const auto& s : sentences_) {
            ++n;
            out += std::to_string(n) + "\n" + stamp((s.start - delay) / speed) + " --> " +
                   stamp((s.end - delay) / speed) + "\nSentence " + std::to_string(n) + "\n\n";
        }
        return out;
    }
    // The stretch from..from+seconds of the speech as a WAV file at path.
    bool cut(const fs::path& path, double from, double seconds) const {
        return test::run_program({"sox", audio().string(), path.string(), "trim",
                                  std::to_string(from), std::to_string(seconds)},
                                 test::Output::quiet) == 0;
    }
    // text converted by a tool: ffmpeg to ".ass"/".vtt", iconv to "UTF-16LE"/"UTF-16BE" (with a
    // mark). The file's bytes, or "" when the tool failed.
    std::string converted(const std::string& text, const std::string& to) const {
        static int n = 0;
        const fs::path in = dir_ / ("in" + std::to_string(++n) + ".srt");
        const fs::path out = dir_ / ("out" + std::to_string(n) + (to[0] == '.' ? to : ".txt"));
        int status;
        if (to[0] == '.') {
            test::spit(in, text);
            status = test::run_program(
                {"ffmpeg", "-loglevel", "error", "-y", "-i", in.string(), out.string()},
                test::Output::quiet);
        } else {
            test::spit(in, "\xEF\xBB\xBF" + text); // the mark, converted with the text
            status = test::run_program(
                {"iconv", "-f", "UTF-8", "-t", to, "-o", out.string(), in.string()},
                test::Output::quiet);
        }
        return status == 0 ? test::slurp(out) : std::string();
    }

  private:
    Fixture() { ok_ = make(); }

    static std::string stamp(double t) {
        const long ms = std::lround(t * 1000);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld,%03ld", ms / 3'600'000, ms / 60'000 % 60,
                      ms / 1000 % 60, ms % 1000);
        return buf;
    }

    bool make() {
        static const char* const lines[] = {
            "The lighthouse keeper climbed the stairs before dawn.",
            "Nobody had seen the ship since Tuesday.",
            "Bring the lantern and the long rope.",
            "She counted the waves until she lost track.",
            "It is colder here than anywhere in the valley.",
            "We should have left when the bells rang.",
            "The map was wrong about the river.",
            "Listen, the engine is running again.",
            "Three letters arrived, none of them signed.",
            "He kept the key in his left boot.",
            "Tomorrow the market opens at six.",
            "I never trusted that clock on the tower.",
            "Put the kettle on, we have guests.",
            "The storm broke the old fence.",
        };
        // Pauses between sentences that never repeat in a pattern.
        static const double pauses[] = {1.3, 0.8, 2.1, 1.6, 0.9, 2.7, 1.1, 1.9, 0.7, 2.4, 1.4};
        std::vector<std::string> parts;
        double at = 2.0;
        const double length = 180.0;
        for (int i = 0;; ++i) {
            // The cue spans the sentence's sound exactly: espeak-ng's silence before and after
            // it is cut, or a cue a little too wide would fit a slightly wrong speed as well.
            const fs::path spoken = dir_ / ("spoken" + std::to_string(i) + ".wav");
            const fs::path said = dir_ / ("said" + std::to_string(i) + ".wav");
            if (test::run_program(
                    {"espeak-ng", "-s", "165", "-w", spoken.string(), lines[i % std::size(lines)]},
                    test::Output::quiet) != 0 ||
                test::run_program({"sox", spoken.string(), said.string(), "silence", "1", "0.01",
                                   "1%", "reverse", "silence", "1", "0.01", "1%", "reverse"},
                                  test::Output::quiet) != 0)
                return false;
            auto audio = read_wav_mono(test::slurp(said));
            if (!audio || audio->rate == 0) return false;
            const double seconds = double(audio->samples.size()) / audio->rate;
            const double pause = pauses[i % std::size(pauses)];
            if (at + pause + seconds > length - 1) break;
            const fs::path padded = dir_ / ("padded" + std::to_string(i) + ".wav");
            if (test::run_program({"sox", said.string(), "-r", "16000", padded.string(), "pad",
                                   std::to_string(pause)},
                                  test::Output::quiet) != 0)
                return false;
            parts.push_back(padded.string());
            sentences_.push_back({at + pause, at + pause + seconds});
            at += pause + seconds;
        }
        std::vector<std::string> join = {"sox"};
        join.insert(join.end(), parts.begin(), parts.end());
        const fs::path voice = dir_ / "voice.wav";
        join.insert(join.end(), {"-r", "16000", "-c", "1", "-b", "16", voice.string(), "pad", "2.0",
                                 std::to_string(length)});
        const fs::path noise = dir_ / "noise.wav";
        return test::run_program(join, test::Output::quiet) == 0 &&
               test::run_program({"sox", "-n", "-r", "16000", "-c", "1", "-b", "16", noise.string(),
                                  "synth", std::to_string(length + 4), "pinknoise", "vol", "0.02"},
                                 test::Output::quiet) == 0 &&
               test::run_program({"sox", "-m", voice.string(), noise.string(), audio().string(),
                                  "trim", "0", std::to_string(length)},
                                 test::Output::quiet) == 0;
    }

    test::ScratchDir dir_;
    std::vector<Sentence> sentences_;
    bool ok_ = false;
};

} // namespace vt::subsync::speech
