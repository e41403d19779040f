#include "features/streams/title_env.h"

#include "features/streams/play_starter.h"
#include "vantrel_names.h"

namespace vt::streams {
namespace {

// The title screens' shared services, kept by the env they are built on (a copy of it: the
// env's parts are references to what outlives it).
struct TitleParts {
    explicit TitleParts(const FeatureEnv& base) : base(base) {}
    FeatureEnv base;
    StreamTokens tokens;
    TokenEvents playStatus{base.core, names::event::playStatus};
    TokenEvents streams{base.core, names::event::streams};
    PlayStarter starter{base.core, tokens, playStatus};
    TitleEnv env{base, tokens, streams, starter};
};

} // namespace

TitleEnv& titleEnv(FeatureEnv& base) {
    return base.shared.get<TitleParts>([&base] { return std::make_unique<TitleParts>(base); }).env;
}

TitleEnv& titleEnv() {
    return titleEnv(programEnv());
}

} // namespace vt::streams
