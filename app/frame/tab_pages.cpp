/*
 * Keeps the tabs' openers in one object per env; show skips an empty opener, since calling an
 * empty std::function throws.
 */
#include "frame/tab_pages.h"

#include "frame/feature_env.h"

namespace vt {

TabPages& TabPages::of(FeatureEnv& env) {
    return env.shared.get<TabPages>([] { return std::make_unique<TabPages>(); });
}

void TabPages::show(FeatureEnv& env, AppTab::Tab tab, const QString& page) const {
    if (const auto open = open_.find(tab); open != open_.end() && open->second) open->second(page);
    env.nav.showTab(tab);
}

} // namespace vt
