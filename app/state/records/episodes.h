/*
 * Declares two value types that wrap an episode's JSON together with its title and video, parsed
 * once in read(). Stored facts are CONSTANT properties, while answers that depend on the time come
 * in pairs: a method that takes now, and a variant without arguments that passes the system clock
 * for QML. Code that labels many entries can hand the same now to each of them.
 */
#pragma once
// UpcomingEpisode and CalendarEpisode: the views of episodes that air soon.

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

class UpcomingEpisode {
    Q_GADGET
    QML_VALUE_TYPE(upcomingEpisode)
    Q_PROPERTY(MetaPreview media READ media CONSTANT)
    Q_PROPERTY(Video video READ video CONSTANT)
    Q_PROPERTY(QDateTime airsAt READ airsAt CONSTANT)
    Q_PROPERTY(qint64 updated READ updated CONSTANT)
    Q_PROPERTY(bool aired READ airedNow)
    Q_PROPERTY(bool isNew READ isNewNow)

  public:
    UpcomingEpisode() = default;
    static Read<UpcomingEpisode> read(const QJsonObject& json);
    MetaPreview media() const { return media_; }
    Video video() const { return video_; }
    QDateTime airsAt() const;
    qint64 updated() const;
    // The exact air time already counts as aired.
    bool aired(const QDateTime& now) const { return airsAt() <= now; }
    bool isNew(const QDateTime& now) const;
    // Its property has no change signal, so a QML binding keeps the answer from when it was last
    // evaluated and doesn't follow the clock.
    bool airedNow() const { return aired(QDateTime::currentDateTime()); }
    bool isNewNow() const { return isNew(QDateTime::currentDateTime()); }

  private:
    QJsonObject json_;
    MetaPreview media_;
    Video video_;
};

class CalendarEpisode {
    Q_GADGET
    QML_VALUE_TYPE(calendarEpisode)
    Q_PROPERTY(MetaPreview series READ series CONSTANT)
    Q_PROPERTY(Video video READ video CONSTANT)
    Q_PROPERTY(QDateTime airsAt READ airsAt CONSTANT)
    Q_PROPERTY(bool movie READ movie CONSTANT)
    Q_PROPERTY(QDate date READ date CONSTANT)
    Q_PROPERTY(QString timeLabel READ timeLabelNow)
    Q_PROPERTY(QString detail READ detail CONSTANT)
    Q_PROPERTY(QString label READ label CONSTANT)

  public:
    CalendarEpisode() = default;
    static Read<CalendarEpisode> read(const QJsonObject& json);
    MetaPreview series() const { return series_; }
    // May be built from an empty object, since read() doesn't require a video here.
    Video video() const { return video_; }
    QDateTime airsAt() const;
    bool movie() const;
    QString release() const;
    QString note() const;
    QString country() const;
    bool timeKnown() const;
    // Empty when "day" is missing or unreadable; date() then falls back to the air time.
    std::optional<QDate> day() const;
    // The entry's calendar day: its "day", else the local date of its air time.
    QDate date() const { return dateOf(json_); }
    // The same from the entry's JSON, without reading the rest of it.
    static QDate dateOf(const QJsonObject& json);
    bool aired(const QDateTime& now) const { return airsAt() <= now; }
    QString timeLabel(const QDateTime& now) const;
    QString timeLabelNow() const { return timeLabel(QDateTime::currentDateTime()); }
    QString detail() const;
    QString label() const;

  private:
    // Kept whole because the day, kind, release, note and country are looked up in it at each
    // call.
    QJsonObject json_;
    MetaPreview series_;
    Video video_;
};
