#pragma once
// The base of every route record. A route is a plain record with a sequence number (unique
// in the run: it keys the screen built for it) and an identity text (the same page opened
// twice in a row is pushed once). Routes are QObjects so screens can read their fields from
// QML; kind names the screen to build (see route_kind.h). Each feature declares its own
// routes and their kinds in its folder.

#include "frame/route_kind.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class AppRoute : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Routes are made by the features.")
    Q_PROPERTY(qint64 seq READ seq CONSTANT)
    Q_PROPERTY(QString identity READ identity CONSTANT)
    // A number in QML, equal to the RouteKind singleton's value of the kind.
    Q_PROPERTY(int kind READ kindNumber CONSTANT)
  public:
    qint64 seq() const { return seq_; }
    virtual QString identity() const = 0;
    virtual RouteKind::Kind kind() const = 0;
    int kindNumber() const { return kind(); }

  protected:
    explicit AppRoute(QObject* parent = nullptr);

  private:
    qint64 seq_;
};

// A missing value prints as null in an identity.
QString identityPart(const QString& value);

#define VT_ROUTE_KIND(Name, Identity)                                                              \
  public:                                                                                          \
    RouteKind::Kind kind() const override {                                                        \
        return RouteKind::Name;                                                                    \
    }                                                                                              \
    QString identity() const override {                                                            \
        return Identity;                                                                           \
    }
