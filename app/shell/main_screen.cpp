/*
 * Feeds the main screen's QML from the navigation model and the system clock. The list model
 * listens to Nav::changed and adds a row the first time a tab is shown; rows are never removed, so
 * a visited tab keeps its place. The clock restarts a single-shot timer at every refresh, which
 * makes each wake-up lead to the next.
 */
#include "shell/main_screen.h"

#include "features/home/tab_screens.h"
#include "shell/nav.h"

MainScreenModel::MainScreenModel(QObject* parent) : MainScreenModel(*Nav::instance(), parent) {}

MainScreenModel::MainScreenModel(Nav& nav, QObject* parent)
    : QAbstractListModel(parent), nav_(nav) {
    connect(&nav_, &Nav::changed, this, &MainScreenModel::follow);
    follow();
}

void MainScreenModel::follow() {
    const int tab = static_cast<int>(nav_.tab());
    // Nav::changed also comes for pushed and popped routes, which end here. tab_ starts at -1, so
    // the constructor's call records the starting tab.
    if (tab == tab_) return;
    tab_ = tab;
    if (!visited_.contains(tab)) {
        beginInsertRows({}, static_cast<int>(visited_.size()), static_cast<int>(visited_.size()));
        visited_.append(tab);
        endInsertRows();
        emit visitedChanged();
    }
    // Sent after the row is in, so whoever reacts to the new tab already finds it among the
    // visited ones.
    emit tabChanged();
}

int MainScreenModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(visited_.size());
}

QVariant MainScreenModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::UserRole + 1) return {};
    return visited_.value(index.row());
}

QVariantList MainScreenModel::menuTabs() {
    QVariantList out;
    // Relies on settings being the last value of the enum: a tab numbered after it would not get
    // into the menu.
    for (int t = AppTab::home; t < AppTab::settings; ++t)
        out.append(QVariantMap{{"tab", t}, {"label", AppTab::label(static_cast<AppTab::Tab>(t))}});
    return out;
}

QUrl MainScreenModel::screenUrl(int tab) {
    if (tab == AppTab::settings)
        return QUrl(QStringLiteral("qrc:/Vantrel/features/settings/SettingsScreen.qml"));
    if (tab == AppTab::games)
        return QUrl(QStringLiteral("qrc:/Vantrel/features/games/GameZoneScreen.qml"));
    return vt::home::TabScreens::url(tab);
}

// The clock wakes once a minute, just after the minute turns, so an idle screen stays still.
MenuClock::MenuClock(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { refresh(QTime::currentTime()); });
    refresh(QTime::currentTime());
}

int MenuClock::msToNextMinute(QTime now) {
    // The 50 ms put the wake-up past the turn of the minute: at 59.900 s the wait is 150 ms, at 0
    // s it is 60050 ms.
    return 60000 - (now.second() * 1000 + now.msec()) + 50;
}

QString MenuClock::clockText(QTime time) {
    // Hours 0 and 12 both show as 12, and 13 as 1; five past midnight reads "12:05".
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QStringLiteral("%1:%2").arg(hour).arg(time.minute(), 2, 10, QLatin1Char('0'));
}

void MenuClock::refresh(QTime now) {
    // Started before the early return below, or an unchanged text would stop the clock for good.
    timer_.start(msToNextMinute(now));
    const QString text = clockText(now);
    if (text == text_) return;
    text_ = text;
    emit textChanged();
}
