#pragma once
// AppTab and RouteKind for QML. QML looks a C++ enum's keys up only when they start with a
// capital letter, so the lower-case tab names would read as undefined there, and the route
// kinds are no enum at all but the features' registered numbers. These singletons carry every
// tab and every registered kind as a read-only property instead.
//
// QML: AppTab.home … AppTab.settings, RouteKind.main, RouteKind.downloads … (numbers, equal to
// Nav.tab and AppRoute.kind).

#include <QQmlPropertyMap>
#include <QtQml/qqmlregistration.h>

class QMetaEnum;

// Fills map with the enum's keys and values, then freezes it.
void fillEnumValues(QQmlPropertyMap& map, const QMetaEnum& values);

class AppTabValues : public QQmlPropertyMap {
    Q_OBJECT
    QML_NAMED_ELEMENT(AppTab)
    QML_SINGLETON
  public:
    explicit AppTabValues(QObject* parent = nullptr);

  protected:
    QVariant updateValue(const QString& key, const QVariant& input) override;
};

class RouteKindValues : public QQmlPropertyMap {
    Q_OBJECT
    QML_NAMED_ELEMENT(RouteKind)
    QML_SINGLETON
  public:
    explicit RouteKindValues(QObject* parent = nullptr);

  protected:
    QVariant updateValue(const QString& key, const QVariant& input) override;
};
