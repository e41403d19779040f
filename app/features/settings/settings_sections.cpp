/*
 * Holds the section table and serves it two ways: to C++ as a span with a lookup by name, to QML
 * as maps and page addresses. A section is identified by its position in the table, which is what
 * sectionNamed() returns and what row() and pageUrl() take. Whether its page can be opened is
 * decided separately, by looking the page name up in builtPages().
 */
#include "features/settings/settings_sections.h"

#include <array>

namespace vt::settings {
namespace {

// Search entries refer to these rows by position and kAccount expects Account first, so a move
// here needs the same move there. The size is written out: dropping a row without lowering 12
// still compiles and leaves a last row of null pointers.
constexpr std::array<SettingsSection, 12> kSections{{
    {"account", "Account", "Vantrel & Stremio", "Your account, everywhere.", "AccountSettings",
     "user"},
    {"profiles", "Profiles", "Who's watching", "Everyone gets their own space.", "ProfileSettings",
     "user"},
    {"home", "Home", "Order, hide and rename rows", "Your Home, your way.", "HomeSettings", "grid"},
    {"addons", "Addons", "Catalogs & sources", "Make Vantrel yours.", "AddonSettings", "puzzle"},
    {"debrid", "Debrid", "Real-Debrid, TorBox & more", "One sign-in for every addon.",
     "DebridSettings", "download"},
    {"tmdb", "TMDB", "Posters, search & artwork", "The Movie Database, built in.", "TmdbSettings",
     "star"},
    {"player", "Player", "Subtitles, skip intro, Up Next", "Watch your way.", "PlayerSettings",
     "play"},
    {"integrations", "Integrations", "Trakt, SIMKL, ratings, Discord", "Your watching, connected.",
     "IntegrationSettings", "sliders"},
    {"remotes", "Remotes", "Phone app, Bluetooth & USB remotes", "Lean back and use a remote.",
     "RemoteSettings", "tv"},
    {"display", "Display", "Monitor to open on", "Your screen, every time.", "DisplaySettings",
     "tv"},
    {"screensaver", "Screensaver", "Ambient slideshow", "Beautiful when you're away.",
     "ScreensaverSettings", "power"},
    {"about", "About", "Version & help", "About Vantrel.", "AboutSettings", "search"},
}};

} // namespace

std::span<const SettingsSection> sections() {
    return kSections;
}

// An empty result, not an index, marks an unknown name, because 0 is already Account.
std::optional<int> sectionNamed(const QString& name) {
    for (int i = 0; i < static_cast<int>(kSections.size()); ++i)
        if (name == QLatin1String(kSections[i].name)) return i;
    return std::nullopt;
}

// Compared with the page field by exact text, so a misspelt name here makes row() report "built"
// as false and pageUrl() return an empty address.
const QStringList& builtPages() {
    static const QStringList pages{
        QStringLiteral("ProfileSettings"),     QStringLiteral("AddonSettings"),
        QStringLiteral("DebridSettings"),      QStringLiteral("TmdbSettings"),
        QStringLiteral("PlayerSettings"),      QStringLiteral("RemoteSettings"),
        QStringLiteral("HomeSettings"),        QStringLiteral("DisplaySettings"),
        QStringLiteral("ScreensaverSettings"), QStringLiteral("AboutSettings"),
        QStringLiteral("AccountSettings"),     QStringLiteral("IntegrationSettings")};
    return pages;
}

QVariantMap SettingsSections::row(int index) {
    // An index out of range gives an empty map, without even the "built" key.
    if (index < 0 || index >= count()) return {};
    const SettingsSection& s = kSections[index];
    return {{"index", index},
            {"name", QString::fromUtf8(s.name)},
            {"title", QString::fromUtf8(s.title)},
            {"subtitle", QString::fromUtf8(s.subtitle)},
            {"heading", QString::fromUtf8(s.heading)},
            {"page", QString::fromUtf8(s.page)},
            {"icon", QString::fromUtf8(s.icon)},
            {"built", builtPages().contains(QString::fromUtf8(s.page))}};
}

QVariantList SettingsSections::rows() {
    QVariantList out;
    for (int i = 0; i < count(); ++i)
        out << row(i);
    return out;
}

QUrl SettingsSections::pageUrl(int index) {
    if (index < 0 || index >= count()) return {};
    const QString page = QString::fromUtf8(kSections[index].page);
    if (!builtPages().contains(page)) return {};
    // Index 5 gives a path ending in "settings/TmdbSettings.qml", so the page field must match the
    // QML file's name, case included.
    return QUrl(QStringLiteral("qrc:/Vantrel/features/settings/") + page + QStringLiteral(".qml"));
}

} // namespace vt::settings
