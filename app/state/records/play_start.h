/*
 * Declares a value for QML and C++ that wraps one JSON answer. Nothing is checked when it is
 * built, so an empty object is accepted and its getters report absence.
 */
#pragma once
// PlayStart: the view of the core's answer to a play request.

#include "state/records/title.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <tl/expected.hpp>

class PlayStart {
    Q_GADGET
    QML_VALUE_TYPE(playStart)
    Q_PROPERTY(bool ok READ ok CONSTANT)
    Q_PROPERTY(QString url READ url CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(QString bingeGroup READ bingeGroup CONSTANT)
    Q_PROPERTY(bool cached READ cached CONSTANT)

  public:
    PlayStart() = default;
    // Takes the object by value and moves it in, so a caller's temporary costs no extra reference.
    explicit PlayStart(QJsonObject json) : json_(std::move(json)) {}
    bool ok() const;
    QString url() const;
    QString title() const;
    QString message() const;
    QString bingeGroup() const;
    QMap<QString, QString> headers() const;
    bool cached() const;

  private:
    // The single source for all getters; no method changes it, which fits the CONSTANT properties.
    QJsonObject json_;
};
