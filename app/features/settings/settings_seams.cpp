/*
 * Supplies a service's site address and shortens an address to its host.
 */
#include "features/settings/settings_seams.h"

#include "input/endpoint.h"

#include <QUrl>

namespace vt::settings {

QString tmdbSite() {
    return input::endpoint("TMDB_SITE", QStringLiteral("https://www.themoviedb.org"));
}

QString webDomain(const QString& address) {
    const QUrl url(address);
    // Without a scheme QUrl finds no host, so "example.org" comes back unchanged.
    if (url.host().isEmpty()) return address;
    return url.port() > 0 ? url.host() + ':' + QString::number(url.port()) : url.host();
}

} // namespace vt::settings
