/*
 * Decides whether an address reached during a store's web sign-in carries that store's one-time
 * code. LoginPages::of first works out which pages the sign-in uses, then codeAt compares each
 * address with them by origin and, for some stores, by path. For Epic's redirect page codeAt only
 * reports that the code is in the page, and epicPageCode then reads it from the text.
 */
#include "features/pcgames/login_addresses.h"

#include "bridge/json_read.h"
#include "input/endpoint.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace vt::pcgames {
namespace {

bool sameOrigin(const QUrl& a, const QUrl& b) {
    // Two empty hosts would compare equal below, so they are refused first.
    if (!a.isValid() || !b.isValid() || a.host().isEmpty()) return false;
    const QString scheme = a.scheme().toLower();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    return scheme == b.scheme().toLower() && a.host() == b.host() &&
           a.port(defaultPort) == b.port(defaultPort);
}

std::optional<FoundCode> parameter(const QUrl& url, const QString& name) {
    const QString code = QUrlQuery(url).queryItemValue(name, QUrl::FullyDecoded);
    // A missing parameter and an empty one both count as no code.
    if (code.isEmpty()) return std::nullopt;
    return FoundCode{code, false};
}

bool isWeb(const QUrl& url) {
    return url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http");
}

} // namespace

LoginPages LoginPages::of(const QString& store, const QString& pageAddress) {
    LoginPages pages{store, QUrl(pageAddress, QUrl::StrictMode), {}, {}};
    // If redirect_uri is missing, gogSuccess is an invalid URL, which sameOrigin refuses, so no
    // address yields a code.
    if (store == QLatin1String("gog"))
        pages.gogSuccess =
            QUrl(QUrlQuery(pages.page)
                     .queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded),
                 QUrl::StrictMode);
    if (store == QLatin1String("epic")) pages.epicAccount = QUrl(epicAccountAddress());
    return pages;
}

QString epicAccountAddress() {
    return input::endpoint("EPIC_ACCOUNT", QStringLiteral("https://www.epicgames.com"));
}

std::optional<FoundCode> codeAt(const LoginPages& pages, const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    // User info is refused because text before an "@" can look like the host.
    if (!url.isValid() || !isWeb(url) || !url.userInfo().isEmpty()) return std::nullopt;
    if (pages.store == QLatin1String("gog")) {
        if (!sameOrigin(url, pages.gogSuccess) || url.path() != pages.gogSuccess.path())
            return std::nullopt;
        return parameter(url, QStringLiteral("code"));
    }
    if (pages.store == QLatin1String("amazon")) {
        if (!sameOrigin(url, pages.page)) return std::nullopt;
        return parameter(url, QStringLiteral("openid.oa2.authorization_code"));
    }
    if (pages.store == QLatin1String("epic")) {
        // The loopback redirect: the sign-in hands the code to a program on this machine.
        if (url.host() == QLatin1String("localhost")) return parameter(url, QStringLiteral("code"));
        if (url.path() != QLatin1String("/id/api/redirect")) return std::nullopt;
        // The redirect page may be on the sign-in page's origin or on the account host.
        if (!sameOrigin(url, pages.page) && !sameOrigin(url, pages.epicAccount))
            return std::nullopt;
        return FoundCode{{}, true};
    }
    return std::nullopt;
}

QString epicPageCode(const QString& pageText) {
    // Text that isn't JSON gives an empty document, so the lookup finds no value instead of
    // failing.
    const QJsonDocument doc = QJsonDocument::fromJson(pageText.toUtf8());
    return json::text(doc.object().value(QStringLiteral("authorizationCode")));
}

} // namespace vt::pcgames
