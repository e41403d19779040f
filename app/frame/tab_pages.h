#pragma once
// TabPages: a main-screen tab opened at one of its pages by the page's name ("addons" of the
// settings), for a feature that must not know the tab's own (home asks for the settings' Add-ons
// page). One per env (TabPages::of); the shell, which knows every feature, says at start-up how
// each tab opens a page, and a test that builds its own env says what its tests need. GUI
// thread only.

#include "frame/app_tab.h"

#include <QString>
#include <functional>
#include <map>

namespace vt {

struct FeatureEnv; // feature_env.h

class TabPages {
  public:
    using Open = std::function<void(const QString& page)>;

    static TabPages& of(FeatureEnv& env);

    // How the tab opens a page by name; a second offer for the tab takes the first one's place.
    void offer(AppTab::Tab tab, Open open) { open_[tab] = std::move(open); }
    // The page as the tab offers it, then the tab shown: without an offer only the tab shows.
    void show(FeatureEnv& env, AppTab::Tab tab, const QString& page) const;

  private:
    std::map<AppTab::Tab, Open> open_;
};

} // namespace vt
