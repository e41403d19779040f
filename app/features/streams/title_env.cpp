#include "title_env.h"

#include "play_starter.h"

namespace vt::titles {
namespace {

// The title screens' shared services, for the life of the process.
struct TitleParts {
    FeatureEnv& base = programEnv();
    StreamTokens tokens;
    TokenEvents playStatus{base.core, QStringLiteral("playStatus")};
    TokenEvents streams{base.core, QStringLiteral("streams")};
    PlayStarter starter{base.core, tokens, playStatus};
    TitleEnv env{base, tokens, streams, starter};
};

} // namespace

TitleEnv& titleEnv() {
    static auto* parts = new TitleParts;
    return parts->env;
}

TitleEnv& TitleEnv::instance() {
    return titleEnv();
}

} // namespace vt::titles
