#pragma once
// The texts of the downloads page, made from the items of the "downloads" state: sizes in
// binary units, time left, each row's status line and buttons, and the summary line.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace vt::downloads {

// "0 MB" for 0 or less; whole MB below 1 GiB; two decimals of GB below 10 GiB, then one.
QString formatBytes(double bytes);
// Seconds left, rounded: "59 s", "12 min", "1 h 2 min".
QString eta(double seconds);

// The item's status line, and whether it shows in red (a failure or a vanished file).
QString statusLine(const QJsonObject& item);
bool alarming(const QJsonObject& item);
// The progress bar's fill, received ÷ total clamped to 0..1 (0 without a size); the bar
// shows unless the download is done.
double fraction(const QJsonObject& item);
bool showsBar(const QJsonObject& item);

// One action button of a row.
struct Action {
    const char* name; // what DownloadsModel::act() is given
    QString label;
    const char* icon;
    bool primary;
};
// The buttons that apply to the item, in their order.
QList<Action> actions(const QJsonObject& item);

// The summary parts that apply, joined by "  ·  "; folder is the last "downloads.folder"
// answer, when one arrived as text.
QString summary(const QJsonArray& items, const std::optional<QString>& folder);

// The title line: the title's name and the episode label.
QString titleLine(const QJsonObject& item);

inline constexpr const char* kNothingYet =
    "Nothing downloaded yet. In the source list, or while watching, the download button saves "
    "a video to this PC so it plays without the internet.";

} // namespace vt::downloads
