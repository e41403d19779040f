/*
 * Declares a value type for QML and C++ that read() fills after checking the required fields. No
 * method changes it afterwards, which is what lets its properties be CONSTANT.
 */
#pragma once
// InstalledAddon: the view of one installed add-on.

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

class InstalledAddon {
    Q_GADGET
    QML_VALUE_TYPE(installedAddon)
    Q_PROPERTY(QString url READ url CONSTANT)
    Q_PROPERTY(QString displayName READ displayName CONSTANT)
    Q_PROPERTY(bool streamsEnabled READ streamsEnabled CONSTANT)
    Q_PROPERTY(QJsonObject manifest READ manifest CONSTANT)

  public:
    // Skips the checks in read(), so the url and name are empty.
    InstalledAddon() = default;
    static Read<InstalledAddon> read(const QJsonObject& json);
    QString url() const { return url_; }
    QString displayName() const { return displayName_; }
    bool streamsEnabled() const;
    bool hasManifest() const;
    QJsonObject manifest() const;
    const QJsonObject& json() const { return json_; }

  private:
    // Kept whole because streamsEnabled() and the manifest are read from it.
    QJsonObject json_;
    QString url_, displayName_;
};
