#include "settings_seams.h"

// quick_focus.h, through input_wiring.h, needs the whole window type.
#include <QQuickWindow>

#include "endpoint.h"
#include "input_wiring.h"

#include <QUrl>

namespace vt::settings {

input::CoreLink& interfaceCore() {
    return input::InputWiring::instance()->core();
}

input::InputClock& interfaceClock() {
    return input::InputWiring::instance()->clock();
}

QString tmdbSite() {
    return input::endpoint("TMDB_SITE", QStringLiteral("https://www.themoviedb.org"));
}

QString webDomain(const QString& address) {
    const QUrl url(address);
    if (url.host().isEmpty()) return address;
    return url.port() > 0 ? url.host() + ':' + QString::number(url.port()) : url.host();
}

} // namespace vt::settings
