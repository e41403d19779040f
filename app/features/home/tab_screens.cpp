/*
 * Finds a browse tab's QML screen by searching a fixed table from the top and putting the resource
 * prefix before its path; a tab that isn't in the table gets an empty QUrl.
 */
#include "features/home/tab_screens.h"

#include <array>

namespace vt::home {

namespace {

struct Row {
    AppTab::Tab tab;
    const char* file; // relative to app/, where the module keeps it in its resources
};

constexpr std::array rows{
    Row{AppTab::home, "features/home/HomeScreen.qml"},
    Row{AppTab::search, "features/search/SearchScreen.qml"},
    Row{AppTab::anime, "features/anime/AnimeScreen.qml"},
    Row{AppTab::library, "features/library/LibraryScreen.qml"},
    Row{AppTab::calendar, "features/calendar/CalendarScreen.qml"},
    Row{AppTab::live, "features/livetv/LiveTvScreen.qml"},
};

} // namespace

QUrl TabScreens::url(int tab) {
    for (const Row& row : rows) {
        // AppTab::search, for example, gives qrc:/Vantrel/features/search/SearchScreen.qml.
        if (row.tab == tab)
            return QUrl(QStringLiteral("qrc:/Vantrel/") + QString::fromLatin1(row.file));
    }
    return {};
}

} // namespace vt::home
