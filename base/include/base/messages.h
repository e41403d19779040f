// The messages on a game's two pipes: a Command from the core to the player, an Event back. One
// JSON object a line, tagged by its member "t"; the writers put "t" first and the fields in
// table order, the readers take the members in any order (or an array: the tag, then every
// field in order) and refuse a line with the exact reason of the first fault.
#pragma once

#include "base/launch.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vt::retro_common {

struct Command {
    struct Pause {
        bool operator==(const Pause&) const = default;
    };
    struct PauseShown {
        bool operator==(const PauseShown&) const = default;
    };
    struct Resume {
        bool operator==(const Resume&) const = default;
    };
    struct SaveSlot {
        std::uint32_t slot = 0;
        bool operator==(const SaveSlot&) const = default;
    };
    struct LoadSlot {
        std::uint32_t slot = 0;
        bool operator==(const LoadSlot&) const = default;
    };
    struct Quit {
        bool operator==(const Quit&) const = default;
    };
    struct FastForward {
        bool on = false;
        bool operator==(const FastForward&) const = default;
    };
    struct Stats {
        bool on = false;
        bool operator==(const Stats&) const = default;
    };
    struct Disc {
        std::uint32_t index = 0;
        bool operator==(const Disc&) const = default;
    };
    struct Settings {
        TextMap settings;
        std::optional<std::string> shader; // may be missing from a line
        bool operator==(const Settings&) const = default;
    };
    struct CoreOption {
        std::string key;
        std::string value;
        bool operator==(const CoreOption&) const = default;
    };
    struct Cheats {
        bool operator==(const Cheats&) const = default;
    };

    // In tag order: "pause", "pauseShown", "resume", "saveSlot", "loadSlot", "quit",
    // "fastForward", "stats", "disc", "settings", "coreOption", "cheats".
    using Variant = std::variant<Pause, PauseShown, Resume, SaveSlot, LoadSlot, Quit, FastForward,
                                 Stats, Disc, Settings, CoreOption, Cheats>;
    Variant value;

    bool operator==(const Command&) const = default;
};

struct Event {
    struct Started {
        std::string core;
        double fps = 0;
        double sample_rate = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        bool operator==(const Started&) const = default;
    };
    // Every member may be missing from a line and then takes its default.
    struct Paused {
        std::optional<std::string> screenshot;
        bool fast_forward = false;
        std::vector<std::string> discs;
        std::uint32_t disc = 0;
        bool operator==(const Paused&) const = default;
    };
    struct Resumed {
        bool operator==(const Resumed&) const = default;
    };
    struct StateSaved {
        std::uint32_t slot = 0;
        bool ok = false;
        bool operator==(const StateSaved&) const = default;
    };
    struct StateLoaded {
        std::uint32_t slot = 0;
        bool ok = false;
        bool operator==(const StateLoaded&) const = default;
    };
    struct Toast {
        std::string text;
        bool operator==(const Toast&) const = default;
    };
    struct Error {
        std::string message;
        bool operator==(const Error&) const = default;
    };
    struct Ended {
        std::string reason;
        bool operator==(const Ended&) const = default;
    };

    // In tag order: "started", "paused", "resumed", "stateSaved", "stateLoaded", "toast",
    // "error", "ended".
    using Variant =
        std::variant<Started, Paused, Resumed, StateSaved, StateLoaded, Toast, Error, Ended>;
    Variant value;

    bool operator==(const Event&) const = default;
};

// The line of one message, its line feed included. Every member is written; texts keep their
// UTF-8 (invalid bytes as U+FFFD); "fps" and "sample_rate" take their shortest form, null when
// not finite.
std::string write_command(const Command& command);
std::string write_event(const Event& event);

// One line without its line end. A fault of the JSON text or of the tag ends with
// " at line 1 column C" (C: the bytes read when it was found); a fault of a variant's fields
// stands alone ("missing field `slot`").
tl::expected<Command, std::string> parse_command(std::string_view line);
tl::expected<Event, std::string> read_event(std::string_view line);

struct PipeNames {
    std::string command; // base + "-cmd"
    std::string event;   // base + "-evt"
};
PipeNames pipe_names(std::string_view base);

} // namespace vt::retro_common
