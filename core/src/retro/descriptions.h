// A few sentences about a game from the encyclopedia's API: three queries in a fixed order, pages
// that aren't about a video game or that list several meanings passed over; a text found is
// kept for good in "descriptions.json" and shown in the game's entry.
#pragma once

#include "runtime/async.h"
#include "runtime/json.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vt::retro {

struct RetroState;

// The three query addresses below the WIKIPEDIA address for a game's title and system name:
// "<title> (video game)", "<title>", then a search for "<title> <system> video game".
std::array<std::string, 3> description_queries(std::string_view title, std::string_view system);

// The description an answer's pages give for a game's title, or none.
std::optional<std::string> description_from_answer(const Json& answer, std::string_view title);

// "retro.describe": the cached text, else the first text the queries find (cached, saved and
// posted with "retro"), else null. Never fails.
awaitable<Json> handle_describe(std::shared_ptr<RetroState> state, std::string id);

} // namespace vt::retro
