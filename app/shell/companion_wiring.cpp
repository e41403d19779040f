#include "shell/companion_wiring.h"

#include "features/companion/companion.h"
#include "features/companion/mirror.h"
#include "features/companion/program_pages.h"
#include "features/companion/quick_screen.h"
#include "shell/feature_root.h"
#include "shell/nav.h"
#include "shell/shell.h"

#include <QQuickWindow>

namespace vt::shell {
namespace {

// Each popup closes its own top dialog; a host with two open is asked twice.
constexpr int kMostPopups = 32;

} // namespace

void companionToSettings() {
    Shell* shell = Shell::instance();
    for (int i = 0; i < kMostPopups && shell->closeTopPopup(); ++i) {
    }
    Nav::instance()->reset(AppTab::settings);
}

void startCompanion() {
    FeatureEnv& env = programEnv();
    companion::Companion& companion = companion::Companion::of(env);
    if (companion.started()) return;
    // For the life of the process, as the companion is.
    static auto* screen = new companion::QuickScreen([] {
        QQuickWindow* window = programWindow();
        return window ? window->contentItem() : nullptr;
    });
    static auto* pages = new companion::ProgramPages(env, companionToSettings);
    companion.start(
        std::make_unique<companion::CompanionMirror>(env.core, env.clock, *screen, *pages));
}

} // namespace vt::shell
