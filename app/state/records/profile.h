#pragma once
// Profile: the view of one profile of the profiles list.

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

class Profile {
    Q_GADGET
    QML_VALUE_TYPE(profile)
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(bool kids READ kids CONSTANT)
    Q_PROPERTY(bool hasPin READ hasPin CONSTANT)

  public:
    Profile() = default;
    static Read<Profile> read(const QJsonObject& json);
    QString id() const { return id_; }
    QString name() const { return name_; }
    bool kids() const;
    bool hasPin() const;
    const QJsonObject& json() const { return json_; }

  private:
    QJsonObject json_;
    QString id_, name_;
};

// The current profile of a "profiles" state as its id and kids flag ("id" or "id/kids"): what
// the views that follow the profile compare to see it change.
QString currentProfileKey(const QJsonValue& profiles);
