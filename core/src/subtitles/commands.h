// The subtitles area's rows: "subtitles.list" and "subsync.align".
#pragma once

#include "subtitles/list.h"

namespace vt::dispatch {
class CommandTable;
}

namespace vt::subtitles {

void register_commands(dispatch::CommandTable& table, ListServices services);

} // namespace vt::subtitles
