#pragma once
// The interface's implementations of remote input's surroundings, over the program's parts.

#include "features/alerts/episode_alerts.h"
#include "features/links/links.h"
#include "frame/feature_env.h"
#include "input/input_env.h"

#include <memory>

class AppState;
class Nav;
class Shell;
class Startup;

namespace vt::input {

class InputDialogs;

// The program's parts that remote input's surroundings are built on.
struct ProgramParts {
    Shell& shell;
    Startup& startup;
    Nav& nav;
    AppState& state;
    FeatureEnv& env;
};

std::unique_ptr<ShellLink> shellAdapter(const ProgramParts& parts, InputDialogs& dialogs);
std::unique_ptr<links::LinkActions> linkActions(const ProgramParts& parts);
std::unique_ptr<alerts::AlertActions> alertActions(const ProgramParts& parts);

} // namespace vt::input
