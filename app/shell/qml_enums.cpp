/*
 * Fills two property maps with names and numbers for QML, one from the tab enum's meta-object and
 * one from the route registry, then freezes each so that no further keys can be added.
 */
#include "shell/qml_enums.h"

#include "frame/route_registry.h"
#include "shell/nav.h"

#include <QMetaEnum>

void fillEnumValues(QQmlPropertyMap& map, const QMetaEnum& values) {
    for (int i = 0; i < values.keyCount(); ++i)
        map.insert(QString::fromLatin1(values.key(i)), values.value(i));
    map.freeze();
}

AppTabValues::AppTabValues(QObject* parent) : QQmlPropertyMap(this, parent) {
    fillEnumValues(*this, QMetaEnum::fromType<AppTab::Tab>());
}

// A write from QML keeps the value: these are constants.
QVariant AppTabValues::updateValue(const QString& key, const QVariant&) {
    return value(key);
}

RouteKindValues::RouteKindValues(QObject* parent) : QQmlPropertyMap(this, parent) {
    // The registry is read once, here: a kind registered after this object is made gets no key.
    for (const RouteKind::Entry& entry : RouteKind::registry().entries())
        insert(QString::fromLatin1(entry.name), int(entry.kind));
    freeze();
}

QVariant RouteKindValues::updateValue(const QString& key, const QVariant&) {
    return value(key);
}
