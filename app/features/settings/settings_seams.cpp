#include "settings_seams.h"

// quick_focus.h, through input_wiring.h, needs the whole window type.
#include <QQuickWindow>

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
    QString site = qEnvironmentVariable("VANTREL_ENDPOINT_TMDB_SITE");
    if (site.trimmed().isEmpty()) site = QStringLiteral("https://www.themoviedb.org");
    while (site.endsWith('/'))
        site.chop(1);
    return site;
}

QString webDomain(const QString& address) {
    const QUrl url(address);
    if (url.host().isEmpty()) return address;
    return url.port() > 0 ? url.host() + ':' + QString::number(url.port()) : url.host();
}

} // namespace vt::settings
