// Speech at known times (make_speech.py: espeak-ng sentences placed by sox over three minutes
// of quiet noise, 16 kHz mono), with the SubRip text of their true times and the copies the
// tests serve: shifted, stretched, as ASS and WebVTT (ffmpeg) and as UTF-16 with a mark (iconv).
// Made once a process.
#pragma once

#include "support/scratch.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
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
    // Nine minutes of a talk: its pauses cycling through pauses ("3,4,5", "4"), or "" for pauses
    // in no pattern. With lines "varied", a narration of sentences from one word to twenty follows
    // a cycle of pauses; with "one", the talk's lines at one rate, its round said again and
    // again; with "same", one sentence is said again and again.
    static const Fixture& talk(const std::string& pauses, const std::string& lines = "") {
        static std::map<std::pair<std::string, std::string>, std::unique_ptr<Fixture>> made;
        auto& slot = made[{pauses, lines}];
        if (!slot) slot.reset(new Fixture(540, pauses, lines));
        return *slot;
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
    Fixture() { ok_ = make({}); }
    // lines needs pauses.
    Fixture(int seconds, const std::string& pauses, const std::string& lines) {
        std::vector<std::string> args{std::to_string(seconds)};
        if (!pauses.empty()) args.push_back(pauses);
        if (!lines.empty()) args.push_back(lines);
        ok_ = make(args);
    }

    static std::string stamp(double t) {
        const long ms = std::lround(t * 1000);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld,%03ld", ms / 3'600'000, ms / 60'000 % 60,
                      ms / 1000 % 60, ms % 1000);
        return buf;
    }

    // make_speech.py beside this file makes the audio and lists the sentences' times.
    bool make(const std::vector<std::string>& args) {
        const fs::path script = test::source_tree() / "core/tests/subtitles/make_speech.py";
        std::vector<std::string> argv{"python3", script.string(), dir_.path().string()};
        argv.insert(argv.end(), args.begin(), args.end());
        if (test::run_program(argv, test::Output::quiet) != 0) return false;
        std::istringstream lines(test::slurp(dir_ / "sentences.txt"));
        for (Sentence s; lines >> s.start >> s.end;)
            sentences_.push_back(s);
        return sentences_.size() >= 10 && fs::exists(audio());
    }

    test::ScratchDir dir_;
    std::vector<Sentence> sentences_;
    bool ok_ = false;
};

} // namespace vt::subsync::speech
