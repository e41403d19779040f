#pragma once
// CalendarModel: the calendar tab. It reads the core's "calendar" state (the library's films
// and the episodes of its series, by day) and keeps the page's own state: today (fixed for
// the page's life), the shown month and the selected day, always a day of that month. Every
// text of the header, the summary and the day strip, the grid's cells, the strip's cards and
// the arrow moves between them come from here; the page only binds and moves the focus where
// arrow() says. "calendar.load" goes out each time the main screen's tab becomes the calendar
// tab (not when a title page on top closes), "calendar.retry" from the Retry button.
//
// QML: days and cards are KeyedLists. A day's key is its ISO date; its entry holds day (the
// number), inMonth, today, past, releases, posters (at most four addresses) and more ("+n" or
// ""). A card's key is its place in the strip; its entry holds id (its kind, series and
// episode or release), name, label, detail, time, tone ("aired", "accent" or "muted"), poster
// and movie.

#include "frame/feature_env.h"
#include "lists/keyed_list.h"
#include "state/records/episodes.h"

#include <QDate>
#include <QHash>
#include <QJsonArray>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace vt::calendar {

class CalendarModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The shown month.
    Q_PROPERTY(QString monthTitle READ monthTitle NOTIFY monthChanged)
    Q_PROPERTY(int rows READ rows NOTIFY monthChanged)
    Q_PROPERTY(QStringList weekdays READ weekdays CONSTANT)
    // The header's summary and what failed to load.
    Q_PROPERTY(QString summary READ summary NOTIFY statusChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY statusChanged)
    Q_PROPERTY(QString retryLabel READ retryLabel NOTIFY statusChanged)
    Q_PROPERTY(QString failedLine READ failedLine NOTIFY statusChanged)
    // The selected day and its strip.
    Q_PROPERTY(QString selectedKey READ selectedKey NOTIFY dayChanged)
    Q_PROPERTY(QString stripTitle READ stripTitle NOTIFY dayChanged)
    Q_PROPERTY(QString stripEmptyText READ stripEmptyText NOTIFY dayChanged)
    Q_PROPERTY(QString nextReleaseLabel READ nextReleaseLabel NOTIFY dayChanged)
    Q_PROPERTY(vt::lists::KeyedList* days READ days CONSTANT)
    Q_PROPERTY(vt::lists::KeyedList* cards READ cards CONSTANT)
    Q_PROPERTY(QJsonArray entries READ entries NOTIFY entriesChanged)

  public:
    // The parts of the page that take arrows, and where an arrow there sends the focus.
    enum FocusArea { DayArea, StripArea, ToolbarArea };
    Q_ENUM(FocusArea)
    enum FocusMove { Ordinary, Stay, ToDay, ToStrip, ToPrevious, ToTopMenu };
    Q_ENUM(FocusMove)

    explicit CalendarModel(QObject* parent = nullptr);
    explicit CalendarModel(FeatureEnv& env, QObject* parent = nullptr);

    // Listens to the state and to the main screen's tab (the tab check runs at once); once.
    Q_INVOKABLE void start();

    QString monthTitle() const;
    QString summary() const;
    QString retryLabel() const;
    QString failedLine() const;
    bool loading() const { return loading_; }
    static QStringList weekdays();
    int rows() const;
    QString selectedKey() const { return key(selected_); }
    lists::KeyedList* days() { return &days_; }
    lists::KeyedList* cards() { return &cards_; }
    QString stripTitle() const;
    QString stripEmptyText() const;
    QString nextReleaseLabel() const;
    // Every entry of the state, for the export.
    QJsonArray entries() const { return episodes_; }

    QDate today() const { return today_; }
    QDate month() const { return month_; }
    QDate selected() const { return selected_; }
    std::optional<QDate> nextRelease() const;
    int inMonth() const { return inMonth_; }
    // "3 shows and 1 movie", or "" with nothing to count.
    QString totals() const;

    Q_INVOKABLE void previousMonth() { shift(-1); }
    Q_INVOKABLE void nextMonth() { shift(1); }
    Q_INVOKABLE void showToday();
    // "Next release": that day, its month, and after the frame the focus on its cell.
    Q_INVOKABLE void showNextRelease();
    // A cell took the focus: its day is selected (a day of another month is ignored).
    Q_INVOKABLE void select(const QString& dayKey);
    // OK on a cell: its day is selected, and after the frame the focus goes to the strip.
    Q_INVOKABLE void activateDay(const QString& dayKey);
    // An arrow key pressed in an area (dayKey: the focused cell's day); a FocusMove. A move to
    // a day has selected it first.
    Q_INVOKABLE int arrow(int area, int key, const QString& dayKey, bool previousShown);
    // OK on a card: a film's title page, or the episode dialog (episodeRequested).
    Q_INVOKABLE void openCard(const QString& cardKey);
    Q_INVOKABLE void retry();

    static QString key(QDate day) { return day.toString(Qt::ISODate); }

  signals:
    void monthChanged();
    void statusChanged();
    void dayChanged();
    void entriesChanged();
    void focusDayRequested(const QString& dayKey);
    void focusStripRequested();
    void episodeRequested(const QJsonObject& series, const QJsonObject& video);

  private:
    // True when the state's entries differ from the ones read before.
    bool readState();
    void refreshMonth();
    void refreshStrip();
    void shift(int months);
    // Each group notifies when its values differ from the ones it last told.
    void tell();
    void tabCheck(AppTab::Tab tab);
    // Entry i of the state, read when it is needed (a day of the month, the strip's day).
    CalendarEpisode entry(int i) const;

    FeatureEnv& env_;
    QDate today_, month_, selected_;
    bool started_ = false;
    std::optional<AppTab::Tab> lastTab_;

    // The state as last read.
    bool loading_ = true;
    qint64 seriesCount_ = 0, movieCount_ = 0;
    QStringList failed_;
    QJsonArray episodes_;
    QMap<QDate, QList<int>> byDay_; // indices into episodes_ of readable entries, in order
    int inMonth_ = 0;

    lists::KeyedList days_, cards_;
    QHash<QString, int> cardEntry_; // card key (its place) → index into episodes_
    QVariantList monthTold_, statusTold_, dayTold_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vt::calendar
