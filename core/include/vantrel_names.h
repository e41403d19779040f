#pragma once
// The names of the core's commands and events: the one list (names.def) that the core's command
// rows and publishers, the interface's calls and listeners and the interface's fake core all
// spell their names from, so that a misspelt name is a compile error instead of a silent
// "unknown method". A command "area.verb" is cmd::area_verb; an event keeps its name
// (event::home). This header holds every area's names and the lists of them all, for the
// interface; a core area's file includes only its own section's header ("names/livetv.h").
// C++ only; the C boundary itself (vantrel_core.h) takes the names as texts.

#include "names/all.h"

#include <array>
#include <string_view>

namespace vt::names {

// Every command and every event, for checks that a name is known, spelled from names.def; a
// name the configure step did not write as a constant fails to compile here.
// clang-format off
#define VT_AREA(area)
#define VT_CMD(area, verb) cmd::area##_##verb,
#define VT_CMD_BARE(name) cmd::name,
#define VT_EVENT(name)
inline constexpr auto commands = std::to_array<std::string_view>({
#include "names.def"
});
#undef VT_CMD
#undef VT_CMD_BARE
#undef VT_EVENT
#define VT_CMD(area, verb)
#define VT_CMD_BARE(name)
#define VT_EVENT(name) event::name,
inline constexpr auto events = std::to_array<std::string_view>({
#include "names.def"
});
#undef VT_AREA
#undef VT_CMD
#undef VT_CMD_BARE
#undef VT_EVENT
// clang-format on

} // namespace vt::names
