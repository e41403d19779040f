#pragma once
// The composition root of the features: the program's one core link, clock, navigation, host,
// web-link opener and shared objects, made once on first use and handed to every feature as
// its FeatureEnv (frame/feature_env.h). Remote input and the title screens' shared services are
// built on the same parts.

#include "frame/feature_env.h"

class QQuickWindow;

namespace vt::input {
class WebLinks;
}

namespace vt::shell {

// The window the interface draws in: the application root's, else the first Quick window.
QQuickWindow* programWindow();

// The opener behind the program's openUrl (tests give it a sink that records).
input::WebLinks& programLinks();

} // namespace vt::shell
