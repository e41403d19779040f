/*
 * Works out the words, the progress and the buttons for a download from its JSON item. It keeps no
 * state: each function reads the item afresh, mostly by its status, and the small helpers at the
 * top decide what counts as missing, playable or running, so that text and buttons agree. Absent
 * numbers are read as 0, which the functions below treat as "not known" where a total is
 * concerned.
 */
#include "features/downloads/download_texts.h"

#include "bridge/json_read.h"

#include <algorithm>
#include <cmath>

namespace vt::downloads {
namespace {

const QString kDot = QStringLiteral("  ·  ");

// A count of bytes or bytes a second: absent or unreadable counts as 0.
double number(const QJsonValue& value) {
    if (value.isDouble()) return value.toDouble();
    return double(json::integer(value).value_or(0));
}

QString status(const QJsonObject& item) {
    return item.value("status").toString();
}

bool missing(const QJsonObject& item) {
    // Only a finished item can be missing; for other statuses "exists" isn't looked at.
    return status(item) == QLatin1String("done") && !json::notFalse(item.value("exists"));
}

bool playable(const QJsonObject& item) {
    return status(item) == QLatin1String("done") && !missing(item);
}

// Queued items count too, so they get a Pause button and are part of the busy count in summary().
bool running(const QString& s) {
    return s == QLatin1String("downloading") || s == QLatin1String("queued");
}

} // namespace

QString formatBytes(double bytes) {
    if (!(bytes > 0)) return QStringLiteral("0 MB");
    // Binary units, unlike cloudSize(): 1 GB here is 2^30 bytes.
    const double g = bytes / double(1 << 30);
    // Under a megabyte in kilobytes: a small file is never "0 MB".
    if (bytes < double(1 << 20))
        return QString::number(std::max(1.0, std::round(bytes / 1024.0)), 'f', 0) + " KB";
    if (g < 1) return QString::number(std::round(bytes / double(1 << 20)), 'f', 0) + " MB";
    // Two decimals below 10 GB and one from there on: 1610612736 bytes read "1.50 GB".
    return QString::number(g, 'f', g < 10 ? 2 : 1) + " GB";
}

QString eta(double seconds) {
    // Rounded to whole seconds before the unit is chosen, so 59.6 gives "1 min" and not "60 s".
    // Minutes are then cut down, not rounded: 3725 gives "1 h 2 min".
    const qint64 s = std::llround(std::max(0.0, seconds));
    if (s < 60) return QString::number(s) + " s";
    if (s < 3600) return QString::number(s / 60) + " min";
    return QString::number(s / 3600) + " h " + QString::number(s % 3600 / 60) + " min";
}

QString statusLine(const QJsonObject& item) {
    const QString s = status(item);
    const double received = number(item.value("received"));
    const double total = number(item.value("total"));
    // Has to come before the "done" test, because a missing item has that status too and would be
    // reported as on this PC.
    if (missing(item)) return QStringLiteral("The file was moved or deleted");
    if (s == QLatin1String("done"))
        return formatBytes(total > 0 ? total : received) + kDot + "on this PC";
    if (s == QLatin1String("downloading")) {
        const double speed = number(item.value("speed"));
        QString line = formatBytes(received) + " of " +
                       (total > 0 ? formatBytes(total) : QStringLiteral("?")) + kDot +
                       formatBytes(speed) + "/s";
        // Needs a speed above 0 to divide by and a total beyond what has arrived, so an unknown
        // total gets no estimate. With 300 MB to go at 2 MB/s this is 150 s, shown as "2 min
        // left".
        if (speed > 0 && total > received) line += kDot + eta((total - received) / speed) + " left";
        return line;
    }
    if (s == QLatin1String("queued")) return QStringLiteral("Waiting for the other downloads");
    if (s == QLatin1String("paused"))
        return "Paused at " + formatBytes(received) +
               (total > 0 ? " of " + formatBytes(total) : QString());
    // Reached by "failed" and by any status not handled above.
    const QString error = json::text(item.value("error"));
    return error.isEmpty() ? QStringLiteral("Failed") : error;
}

bool alarming(const QJsonObject& item) {
    return status(item) == QLatin1String("failed") || missing(item);
}

double fraction(const QJsonObject& item) {
    const double total = number(item.value("total"));
    // An unknown total gives an empty bar and no division by zero. The clamp below keeps the bar
    // full, at 1, if more arrives than was announced.
    if (!(total > 0)) return 0;
    return std::clamp(number(item.value("received")) / total, 0.0, 1.0);
}

bool showsBar(const QJsonObject& item) {
    return status(item) != QLatin1String("done");
}

QList<Action> actions(const QJsonObject& item) {
    const QString s = status(item);
    QList<Action> out;
    // The statuses exclude each other, so at most one of Play, Resume and Retry, the entries that
    // end in true, is in the list. A finished item whose file is missing skips this block and is
    // left with Delete alone.
    if (playable(item)) {
        out.append({"play", QStringLiteral("Play"), "play", true});
        out.append({"show", QStringLiteral("Show file"), "folder", false});
    }
    if (running(s)) out.append({"pause", QStringLiteral("Pause"), "pause", false});
    if (s == QLatin1String("paused"))
        out.append({"resume", QStringLiteral("Resume"), "play", true});
    if (s == QLatin1String("failed"))
        out.append({"retry", QStringLiteral("Retry"), "refresh", true});
    // Added for every status, so the list is never empty; only its label depends on whether the
    // download finished.
    out.append({"remove",
                s == QLatin1String("done") ? QStringLiteral("Delete") : QStringLiteral("Cancel"),
                "delete", false});
    return out;
}

// Parts with nothing to say are left out, so an empty list without a folder gives an empty string.
// Three items, one of them running, start with "3 videos" and "1 downloading".
QString summary(const QJsonArray& items, const std::optional<QString>& folder) {
    QStringList parts;
    if (!items.isEmpty())
        parts << QString::number(items.size()) + (items.size() == 1 ? " video" : " videos");
    int busy = 0;
    for (const QJsonValue& item : items)
        busy += running(item.toObject().value("status").toString());
    if (busy > 0) parts << QString::number(busy) + " downloading";
    if (folder) parts << "Saved in " + *folder;
    return parts.join(kDot);
}

QString titleLine(const QJsonObject& item) {
    const QString name = json::text(item.value("meta").toObject().value("name"));
    const QString label = json::text(item.value("episodeLabel"));
    return label.isEmpty() ? name : name + kDot + label;
}

} // namespace vt::downloads
