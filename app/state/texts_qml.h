#pragma once
// Texts: the shared date and time texts for QML (see texts.h).

#include <QDateTime>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

class Texts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
  public:
    using QObject::QObject;
    Q_INVOKABLE QString airsInLabel(const QDateTime& date,
                                    const QString& prefix = QStringLiteral("Airs ")) const;
    Q_INVOKABLE QString shortDate(const QDateTime& date) const;
    Q_INVOKABLE QString dayTitle(const QDateTime& date) const;
    Q_INVOKABLE QString clockTime(const QDateTime& time) const;
    Q_INVOKABLE QString formatClock(double ms) const;
    Q_INVOKABLE QString relativeTime(double timeMs) const;
    Q_INVOKABLE qint64 daysUntil(const QDateTime& date) const;
    // The first character of a name as it stands ("" for an empty name).
    Q_INVOKABLE QString initial(const QString& name) const { return name.left(1); }
    // The avatar letter: the trimmed name's first character in upper case, "M" for a blank name.
    Q_INVOKABLE QString avatarInitial(const QString& name) const;
    // Puts the text on the system clipboard.
    Q_INVOKABLE void copyToClipboard(const QString& text) const;
};
