// The archive addresses of a past programme, in the order a player should try them: the
// channel's own template filled in, the short form its catch-up kind implies, and for an Xtream
// account the server's three timeshift forms. Only texts are made here; nothing is fetched.
// Times are whatever the caller sends: every sum is checked, and a time the calendar can't
// hold leaves its calendar placeholders as written and gives no timeshift form.
#pragma once

#include "livetv/records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::livetv {

// start, end and now in Unix ms; source is the channel's source when it is still stored.
std::vector<std::string> catchup_urls(const Channel& channel, const Source* source,
                                      std::int64_t start, std::int64_t end, std::int64_t now);

// The texts without any that equals an earlier one, in order.
void dedupe_urls(std::vector<std::string>& urls);

} // namespace vt::livetv
