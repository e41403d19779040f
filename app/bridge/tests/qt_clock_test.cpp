// The clock on Qt's timers: a cancelled timer never ticks, also when its time came before the
// cancel and no event was handled in between (a busy loop, a slow machine).
#include "bridge/qt_links.h"
#include "testing/qt_app.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QThread>
#include <gtest/gtest.h>

TEST(QtClock, ACancelledTimerNeverTicksEvenWhenItsTimeHadCome) {
    qtApp();
    vt::bridge::QtClock clock{[] { return static_cast<QQuickWindow*>(nullptr); }};
    int cancelled = 0, kept = 0;
    const int id = clock.startTimer(1, false, [&] { ++cancelled; });
    clock.startTimer(1, false, [&] { ++kept; });
    QThread::msleep(30); // both are due, and nothing has run them
    clock.cancelTimer(id);
    EXPECT_TRUE(waitFor([&] { return kept == 1; }));
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(kept, 1);
}
