/*
 * Answers the mirror from the settings sections and the navigation. The section list is built
 * once, the tab is kept by a navigation callback, and the current section is asked for on each
 * call.
 */
#include "features/companion/program_pages.h"

#include "features/settings/settings_screen.h"
#include "features/settings/settings_sections.h"
#include "frame/route_kind.h"

namespace vt::companion {
namespace {

QJsonArray sectionList() {
    QJsonArray list;
    for (const settings::SettingsSection& s : settings::sections())
        list.append(QJsonObject{{"id", QString::fromUtf8(s.name)},
                                {"title", QString::fromUtf8(s.title)},
                                {"subtitle", QString::fromUtf8(s.subtitle)}});
    return list;
}

} // namespace

ProgramPages::ProgramPages(FeatureEnv& env, std::function<void()> toSettings, QObject* parent)
    : QObject(parent), env_(env), toSettings_(std::move(toSettings)), pages_(sectionList()) {
    env_.nav.followCurrentTab(this, [this](AppTab::Tab tab) { tab_ = tab; });
}

QJsonValue ProgramPages::page() const {
    const QString current = settings::SettingsHolder::of(env_).currentName();
    // Needs all three: the settings tab, the main route on top and a named section.
    if (tab_ != AppTab::settings || env_.nav.topKind() != RouteKind::main || current.isEmpty())
        return QJsonValue::Null;
    return current;
}

bool ProgramPages::open(const QString& name) {
    // Looked up before anything moves, so an unknown name leaves popups and navigation as they
    // were.
    const auto section = settings::sectionNamed(name);
    if (!section) return false;
    // Navigation comes first, then the section is opened.
    if (toSettings_) toSettings_();
    settings::SettingsHolder::of(env_).open(*section);
    return true;
}

} // namespace vt::companion
