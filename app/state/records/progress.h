/*
 * Declares a watch record as a value for QML and C++. The reader refuses a record without its two
 * ids, while every other field is optional and has a fallback. Progress state isn't stored: it is
 * worked out from position and duration whenever it is asked for.
 */
#pragma once
// WatchProgress: the view of one title's watch position.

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

class WatchProgress {
    Q_GADGET
    QML_VALUE_TYPE(watchProgress)
    Q_PROPERTY(QString metaId READ metaId CONSTANT)
    Q_PROPERTY(QString videoId READ videoId CONSTANT)
    Q_PROPERTY(QString type READ type CONSTANT)
    Q_PROPERTY(qint64 positionMs READ positionMs CONSTANT)
    Q_PROPERTY(qint64 durationMs READ durationMs CONSTANT)
    Q_PROPERTY(qint64 updated READ updated CONSTANT)
    Q_PROPERTY(QVariant media READ mediaValue CONSTANT)
    Q_PROPERTY(QString episodeLabel READ episodeLabel CONSTANT)
    Q_PROPERTY(double fraction READ fraction CONSTANT)
    Q_PROPERTY(bool finished READ finished CONSTANT)
    Q_PROPERTY(bool resumable READ resumable CONSTANT)
    Q_PROPERTY(QString remainingLabel READ remainingLabel CONSTANT)

  public:
    WatchProgress() = default;
    static Read<WatchProgress> read(const QJsonObject& json);
    QString metaId() const { return metaId_; }
    QString videoId() const { return videoId_; }
    QString type() const;
    qint64 positionMs() const;
    qint64 durationMs() const;
    qint64 updated() const;
    // Empty when the record has no "media" or a null one.
    std::optional<MetaPreview> media() const;
    // The same title for QML, where an absent one is an invalid QVariant.
    QVariant mediaValue() const;
    QString episodeLabel() const;
    double fraction() const;
    bool finished() const;
    // Needs only a position of 1 ms or more and not being finished, so a record without a duration
    // can still be resumed.
    bool resumable() const;
    QString remainingLabel() const;
    const QJsonObject& json() const { return json_; }

  private:
    QJsonObject json_;
    // Set by read() alone; both are null in a default-built value.
    QString metaId_, videoId_;
};
