/*
 * Checks an address and hands it on as a parsed URL, to the sink when one is set and otherwise to
 * the desktop. A refused address yields false and reaches neither.
 */
#include "input/web_links.h"

#include <QDesktopServices>

namespace vt::input {

bool WebLinks::isWebLink(const QString& url) {
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.isRelative() || parsed.host().isEmpty()) return false;
    const QString scheme = parsed.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool WebLinks::open(const QString& url) const {
    if (!isWebLink(url)) return false;
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (sink_)
        sink_(parsed);
    else
        QDesktopServices::openUrl(parsed);
    return true;
}

} // namespace vt::input
