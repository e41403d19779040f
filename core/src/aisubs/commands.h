// The AI-subtitles area's rows: the key ("aisubs.setKey", "aisubs.status") and the live
// transcription of an audio chunk ("aisubs.transcribe").
#pragma once

#include "aisubs/services.h"

namespace vt::dispatch {
class CommandTable;
}

namespace vt::aisubs {

void register_commands(dispatch::CommandTable& table, Services services);

} // namespace vt::aisubs
