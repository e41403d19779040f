/*
 * Gives each route its sequence number on construction and converts tabs to and from text: button
 * labels by position in a table, names through Qt's enum metadata.
 */
#include "frame/app_route.h"

#include "frame/app_tab.h"

#include <QMetaEnum>
#include <array>
#include <atomic>

namespace {
std::atomic<qint64> g_routeCounter{1}; // only uniqueness matters
}

AppRoute::AppRoute(QObject* parent) : QObject(parent), seq_(g_routeCounter++) {}

QString identityPart(const QString& value) {
    return value.isNull() ? QStringLiteral("null") : value;
}

namespace AppTab {
QString label(Tab tab) {
    // Indexed by the enum's value, so the order must follow Tab; at() throws for a value of 8 or
    // more.
    static const std::array<const char*, 8> labels = {
        "Home", "Search", "Anime", "Library", "Live TV", "Calendar", "Voda Rada", "Settings"};
    return QString::fromLatin1(labels.at(tab));
}

QString name(Tab tab) {
    return QString::fromLatin1(QMetaEnum::fromType<Tab>().valueToKey(tab));
}

std::optional<Tab> named(const QString& name) {
    bool ok = false;
    const int value = QMetaEnum::fromType<Tab>().keyToValue(name.toLatin1().constData(), &ok);
    if (!ok) return std::nullopt;
    return static_cast<Tab>(value);
}
} // namespace AppTab
