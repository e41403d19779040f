#pragma once
// The interface's read-only view of the core's "retro" state: one game (RetroGame), the whole
// state (RetroData), and the plain functions every retro screen words and arranges it with:
// play times and dates, the clock, the system colours, the library's tabs, their games and the
// search over them, the grid's arithmetic and the gaming profile's sentence.

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QVariantMap>
#include <optional>
#include <utility>

namespace vt::games {

class RetroGame {
  public:
    RetroGame() = default;
    explicit RetroGame(QJsonObject game) : game_(std::move(game)) {}

    QString id() const;
    QString title() const;
    QString system() const;
    QString systemName() const;
    // Picture locations and texts; empty when absent.
    QString boxart() const;
    QString snap() const;
    QString titleScreen() const;
    QString genre() const;
    QString developer() const;
    QString description() const;
    std::optional<qint64> year() const;
    std::optional<qint64> players() const;
    qint64 seconds() const;
    qint64 sessions() const;
    qint64 lastPlayed() const;
    bool completed() const;
    bool played() const { return sessions() > 0; }
    // Year, genre and developer, those present, joined with "  ·  ".
    QString facts() const;
    // Every reader above under its own name, plus the system's two colours, for QML.
    QVariantMap toMap() const;
    const QJsonObject& json() const { return game_; }

  private:
    QJsonObject game_;
};

class RetroData {
  public:
    RetroData() = default;
    explicit RetroData(QJsonObject state);

    const QList<RetroGame>& games() const { return games_; }
    // The game of that id (the later one when two share it); null when none.
    const RetroGame* find(const QString& id) const;
    bool loaded() const { return !state_.isEmpty(); }
    bool installed() const;
    bool scanning() const;
    QStringList folders() const;
    // The ROM folders that aren't on the disk now (a drive unplugged, a folder renamed), looked
    // at when the state arrives: each scan brings a new state, so a folder back counts again.
    const QStringList& missingFolders() const { return missing_; }
    const RetroGame* running() const;
    QString downloading() const;
    QString error() const;
    QJsonObject stats() const;

  private:
    QJsonObject state_;
    QList<RetroGame> games_;
    QHash<QString, qsizetype> index_;
    QStringList missing_;
};

// "Under a minute", "Not played yet", "45 m", "2 h", "1 h 5 m".
QString playtime(qint64 seconds);
// playtime above 59 seconds, else "0 m".
QString duration(qint64 seconds);
// "Never", "Today", "Yesterday", a weekday up to six days back, else "Mar 7"; by local dates.
QString whenPlayed(qint64 ms, const QDateTime& now);
// "9:05 PM", "12:30 AM".
QString clockText(const QTime& time);
// An hour of the day: "12 AM", "6 AM", "12 PM", "6 PM".
QString hourText(int hour);
// A save's time: whenPlayed, ", " and the local clock time.
QString savedAt(qint64 ms, const QDateTime& now);
// The start and end colour of a system's gradient (ids compared exactly).
std::pair<QColor, QColor> systemColors(const QString& system);

enum class RetroSort { title, recent, mostPlayed, year };
QString sortLabel(RetroSort sort);
RetroSort nextSort(RetroSort sort);

struct RetroTab {
    QString id; // "recent", "all" or a system id
    QString label;
    int count = 0;
    bool isSystem = false;
};
QList<RetroTab> tabsFor(const RetroData& data);
QList<RetroGame> gamesIn(const RetroData& data, const QString& tab, RetroSort sort);
// Lower case, every run outside a–z and 0–9 one space, trimmed.
QString normalText(const QString& text);
QList<RetroGame> matching(const QList<RetroGame>& games, const QString& query);

// The game grid for a width: its columns (2..12), a tile's width and the row pitch.
struct GridLayout {
    int columns = 2;
    double tile = 0;
    double pitch = 0;
};
GridLayout gridLayout(double width);

// "13%" for 1 of 8, "–" when nothing was played.
QString completedShare(qint64 completed, qint64 played);
QString profileSummary(const QJsonObject& stats);
// A heatmap cell's colour on the square-root scale from #5B2BB5 to the accent.
QColor heatColor(double cell, double scale, const QColor& accent);

} // namespace vt::games
