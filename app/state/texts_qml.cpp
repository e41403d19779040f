/*
 * Passes QML's calls on to the functions in vt::texts, first turning QML's values into what those
 * take: moments become local dates or times, and numbers become whole milliseconds. It also
 * supplies the current day or time, and writes to the clipboard.
 */
#include "state/texts_qml.h"

#include "state/texts.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace vt;

QString Texts::airsInLabel(const QDateTime& date, const QString& prefix) const {
    // Local time comes before date(), as 23:30 UTC is already the next day at UTC+2.
    return texts::airsInLabel(date.toLocalTime().date(), QDate::currentDate(), prefix);
}
QString Texts::shortDate(const QDateTime& date) const {
    return texts::shortDate(date.toLocalTime().date());
}
QString Texts::dayTitle(const QDateTime& date) const {
    return texts::dayTitle(date.toLocalTime().date());
}
QString Texts::clockTime(const QDateTime& time) const {
    return texts::clockTime(time.toLocalTime());
}
QString Texts::formatClock(double ms) const {
    // The cast drops any fraction of a millisecond.
    return texts::formatClock(qint64(ms));
}
QString Texts::relativeTime(double timeMs) const {
    return texts::relativeTime(qint64(timeMs), QDateTime::currentMSecsSinceEpoch());
}
qint64 Texts::daysUntil(const QDateTime& date) const {
    return texts::daysUntil(date.toLocalTime().date(), QDate::currentDate());
}

QString Texts::avatarInitial(const QString& name) const {
    return texts::avatarInitial(name);
}

void Texts::copyToClipboard(const QString& text) const {
    if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}
