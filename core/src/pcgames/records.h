// The PC-games records: a store's game, an install-queue job, the play time this system counted
// and a GOG game it installed. Each is written with every field in declaration order (none as
// null) and read strictly: every key optional, unknown keys skipped, wrong types refused. A key
// given twice is refused by the strict parse of the text (pcgames/state_file.h), since a parsed
// value can no longer hold one.
#pragma once

#include "runtime/json.h"

#include <tl/expected.hpp>

#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace vt::pcgames {

// What a queue entry's job is doing, and what it does; the file and the event spell them as
// kJobStatusTexts and kJobActionTexts say.
enum class JobStatus : std::uint8_t { queued, running, paused, cancelled, failed, done };
enum class JobAction : std::uint8_t { install, update, repair };

inline constexpr std::array<std::string_view, 6> kJobStatusTexts{"queued",    "running", "paused",
                                                                 "cancelled", "failed",  "done"};
inline constexpr std::array<std::string_view, 3> kJobActionTexts{"install", "update", "repair"};

constexpr std::string_view code_text(JobStatus s) {
    return kJobStatusTexts[std::size_t(s)];
}
constexpr std::string_view code_text(JobAction a) {
    return kJobActionTexts[std::size_t(a)];
}

// A record's member that is one of an enum's values, read from and written as its text. A text
// the enum doesn't have (a later version's, or none at all in a record made without it) is kept
// as it was read, so the file is written back as it was.
template <class Code, std::size_t N, const std::array<std::string_view, N>& Texts> class Coded {
  public:
    Coded() = default;
    Coded(Code code) : code_(code) {}
    Coded(std::string_view text) {
        for (std::size_t i = 0; i < N; ++i)
            if (Texts[i] == text) {
                code_ = Code(i);
                return;
            }
        other_ = std::string(text);
    }
    Coded(const char* text) : Coded(std::string_view(text)) {}
    Coded(const std::string& text) : Coded(std::string_view(text)) {}

    // None for a text the enum doesn't have.
    std::optional<Code> code() const { return code_; }
    std::string_view text() const { return code_ ? Texts[std::size_t(*code_)] : other_; }

    bool operator==(const Coded&) const = default;
    friend bool operator==(const Coded& a, Code b) { return a.code_ == b; }
    friend bool operator==(const Coded& a, std::string_view b) { return a.text() == b; }
    friend bool operator==(const Coded& a, const char* b) { return a.text() == b; }
    friend bool operator==(const Coded& a, const std::string& b) { return a.text() == b; }

  private:
    std::optional<Code> code_;
    std::string other_; // the text read, when the enum doesn't have it
};

using StatusField = Coded<JobStatus, kJobStatusTexts.size(), kJobStatusTexts>;
using ActionField = Coded<JobAction, kJobActionTexts.size(), kJobActionTexts>;

std::ostream& operator<<(std::ostream& out, const StatusField& status);
std::ostream& operator<<(std::ostream& out, const ActionField& action);

struct Game {
    std::string id;
    std::string store;
    std::string title;
    std::optional<std::string> artCover;
    std::optional<std::string> artSquare;
    std::optional<std::string> artLogo;
    std::optional<std::string> artBackground;
    std::optional<std::string> developer;
    std::optional<std::string> description;
    bool installed = false;
    std::optional<std::string> installPath;
    std::optional<std::uint64_t> installSize;
    std::optional<std::string> version;
    bool updateAvailable = false;
    bool canRunOffline = false;
    std::optional<std::string> thirdParty;
    std::optional<std::int64_t> storePlaytime;
    std::optional<std::string> storeUrl;
    bool operator==(const Game&) const = default;
};

struct Download {
    std::string store;
    std::string id;
    std::string title;
    std::optional<std::string> art;
    ActionField action;
    std::optional<std::string> path;
    StatusField status;
    std::optional<double> percent;
    std::optional<std::string> downloaded;
    std::optional<double> speed;
    std::optional<std::string> eta;
    std::optional<std::string> error;
    std::optional<std::uint64_t> size;
    std::int64_t added = 0;
    std::optional<std::int64_t> finished;
    bool operator==(const Download&) const = default;
};

struct Played {
    std::int64_t last = 0;
    std::int64_t minutes = 0;
    bool operator==(const Played&) const = default;
};

struct GogInstall {
    std::string path;
    std::optional<std::string> version;
    std::optional<std::uint64_t> size;
    bool operator==(const GogInstall&) const = default;
};

// The members of each record appended as compact JSON without the braces, exactly as json::dump
// writes them: for the state file and the state object, written as text.
void append_game_members(std::string& out, const Game& game);
void append_download(std::string& out, const Download& download);
void append_played(std::string& out, const Played& played);
void append_gog_install(std::string& out, const GogInstall& install);

Json game_to_json(const Game& game);
Json download_to_json(const Download& download);
Json played_to_json(const Played& played);
Json gog_install_to_json(const GogInstall& install);

// The record, or why the value isn't one ("struct Game: …"). The value's texts are moved out.
tl::expected<Game, std::string> take_game(Json& value);
tl::expected<Download, std::string> take_download(Json& value);
tl::expected<Played, std::string> take_played(Json& value);
tl::expected<GogInstall, std::string> take_gog_install(Json& value);

tl::expected<Game, std::string> game_from_json(const Json& value);
tl::expected<Download, std::string> download_from_json(const Json& value);
tl::expected<Played, std::string> played_from_json(const Json& value);
tl::expected<GogInstall, std::string> gog_install_from_json(const Json& value);

} // namespace vt::pcgames
