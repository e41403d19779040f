#pragma once
// The clips that AI subtitles cut from the player's cache: made empty and exclusively in the
// user's private folder (the one the audio decodes use), so no other user can plant or read
// one, under "vantrel-live-<pid>-<start>.mkv" with a counter when that name is taken.

#include <QString>
#include <tl/expected.hpp>

namespace vt::livetv {

tl::expected<QString, QString> createClipFile(double startSeconds);

} // namespace vt::livetv
