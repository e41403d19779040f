// The calendar tab at 1280×720 under Xvfb (`xvfb-run -a -s "-screen 0 1280x720x24"
// build/bench/ui_calendar`), on the main screen with the fake core serving the posters:
//  1. a "calendar" state of 10,000 entries from 500 series posted to the page: the time from the
//     state reaching the interface to the next frame drawn, ten states in turn;
//  2. Right held on the days for 5 s (a repeat every 33 ms, through the program's own input
//     wiring; at the month's last day the hold turns to Left, and back at its first), drawing
//     without pause: the time of each frame (one swap to the next);
//  3. buildIcs of the entries the export keeps, against a bare loop writing the same lines
//     unescaped and unfolded.
// The floor, in the same run and window: a plain GridView of 42 cells with the same posters
// from a static model, made anew ten times (creation to first frame), and the same key hold on
// its own key navigation: each press runs the grid's moveCurrentIndexRight/Left, what its key
// handling runs (the window's arrows go through remote input, which moves the focus, and a
// grid whose cells take no focus would never move). Both holds count the moves they made as
// well as the presses. Targets: first frame ≤ 1.5 × the floor's median; held-key frames
// p95 ≤ 1.5 × the floor's p95; buildIcs ≤ 2 × the bare loop.

#include "bridge/core_bridge.h"
#include "features/calendar/export_model.h"
#include "features/calendar/ics_writer.h"
#include "frame_bench.h"
#include "shell/input_wiring.h"
#include "shell/nav.h"
#include "state/appstate.h"
#include "testing/quick_setup.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

using vt::bench::FrameWatch;
using vt::bench::median;
using vt::bench::percentile;
using vt::bench::printFigures;
using vt::bench::settle;

constexpr int kEntries = 10000;
constexpr int kSeries = 500;
constexpr int kPictures = 24;
constexpr int kRuns = 10;
constexpr int kHoldMs = 5000;
constexpr int kRepeatMs = 33;

QString picture(const QDir& dir, int i) {
    const QByteArray name = QString("p%1.png").arg(i).toLatin1();
    return vt::testing::gradientPicture(dir, name.constData(), {200, 300},
                                        QColor::fromHsv((i * 37) % 360, 160, 120),
                                        QColor::fromHsv((i * 37 + 90) % 360, 120, 220));
}

// 40 entries a day from 62 days ago on, each series in turn; half with a known time.
QJsonArray entries(QDate today, int run) {
    QJsonArray out;
    for (int i = 0; i < kEntries; ++i) {
        const int s = i % kSeries;
        const QDate day = today.addDays(-62 + i / 40);
        const bool known = i % 2 == 0;
        const QDateTime at(day, known ? QTime(20, 30) : QTime(0, 0));
        const QString id = QString("tt%1").arg(1000000 + s);
        out.append(QJsonObject{
            {"kind", "episode"},
            {"series", QJsonObject{{"id", id},
                                   {"type", "series"},
                                   {"name", QString("Bench Series %1").arg(s)},
                                   {"poster", QString("http://img/s%1").arg(s)}}},
            {"video", QJsonObject{{"id", QString("%1:1:%2").arg(id).arg(i / kSeries + 1)},
                                  {"season", 1},
                                  {"episode", i / kSeries + 1},
                                  {"title", QString("Episode title %1, part %2").arg(i).arg(run)},
                                  {"overview", QString("A long night; the crew, at last, "
                                                       "meets \\ the others.\nThen: more. ")
                                                   .repeated(3)}}},
            {"day", day.toString(Qt::ISODate)},
            {"airsAt", at.toMSecsSinceEpoch()},
            {"timeKnown", known}});
    }
    return out;
}

QString stateText(const QJsonArray& episodes) {
    const QJsonObject v{{"loading", false},
                        {"seriesCount", kSeries},
                        {"movieCount", 0},
                        {"failed", QJsonArray()},
                        {"episodes", episodes}};
    const QJsonObject event{{"t", "e"}, {"n", "calendar"}, {"v", v}};
    return QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact));
}

QQuickItem* findItem(QQuickItem* in, const QString& name) {
    if (in->objectName() == name) return in;
    for (QQuickItem* child : in->childItems())
        if (QQuickItem* found = findItem(child, name)) return found;
    return nullptr;
}

QQuickItem* make(QQmlEngine& engine, QQuickWindow& window, const QByteArray& qml) {
    QQmlComponent component(&engine);
    component.setData(qml, QUrl());
    auto* item = qobject_cast<QQuickItem*>(component.create());
    if (!item) {
        std::fprintf(stderr, "ui_calendar: %s\n", qPrintable(component.errorString()));
        return nullptr;
    }
    item->setParentItem(window.contentItem());
    return item;
}

// Through remote input, as the program's keys go.
void key(QQuickWindow& window, int code, bool repeat, QEvent::Type type) {
    QKeyEvent event(type, code, Qt::NoModifier, QString(), repeat);
    QCoreApplication::sendEvent(&window, &event);
}

// Holds an arrow for kHoldMs, turning at the ends (atEnd tells which end the focus is at: +1
// last, -1 first, 0 neither), drawing without pause; the frame times. presses counts the key
// presses, moves those after which where() (the focused day, the grid's current cell) changed.
// send(key, repeat, type) delivers each press and release.
using Send = std::function<void(int, bool, QEvent::Type)>;
std::vector<double> hold(QQuickWindow& window, const Send& send, const std::function<int()>& atEnd,
                         const std::function<QString()>& where, int& presses, int& moves) {
    std::vector<double> frames;
    QElapsedTimer clock;
    qint64 lastSwap = -1;
    auto swapped = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (lastSwap >= 0) frames.push_back(double(now - lastSwap) / 1e6);
        lastSwap = now;
        window.requestUpdate();
    });
    clock.start();
    window.requestUpdate();
    int direction = Qt::Key_Right;
    bool first = true;
    qint64 next = 0;
    QString at = where();
    while (clock.elapsed() < kHoldMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (const QString now = where(); now != at) {
            at = now;
            ++moves;
        }
        if (clock.elapsed() < next) continue;
        next += kRepeatMs;
        const int end = atEnd();
        const int turn = end > 0 ? Qt::Key_Left : end < 0 ? Qt::Key_Right : direction;
        if (turn != direction) {
            send(direction, false, QEvent::KeyRelease);
            direction = turn;
            first = true;
        }
        send(direction, !first, QEvent::KeyPress);
        first = false;
        ++presses;
    }
    send(direction, false, QEvent::KeyRelease);
    QObject::disconnect(swapped);
    return frames;
}

// Frames drawn one after another with nothing changed: what the scene costs by itself.
std::vector<double> idleFrames(QQuickWindow& window, int count) {
    std::vector<double> frames;
    QElapsedTimer clock;
    qint64 lastSwap = -1;
    auto swapped = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (lastSwap >= 0) frames.push_back(double(now - lastSwap) / 1e6);
        lastSwap = now;
        if (int(frames.size()) < count) window.update();
    });
    clock.start();
    window.update();
    while (int(frames.size()) < count && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QObject::disconnect(swapped);
    return frames;
}

void report(const char* what, const std::vector<double>& frames, int presses, int moves) {
    std::printf("ui_calendar: %s: %zu frames, p50 %.2f ms, p95 %.2f ms, p99 %.2f ms, max %.2f ms; "
                "%d key presses, %d focus moves\n",
                what, frames.size(), percentile(frames, 0.5), percentile(frames, 0.95),
                percentile(frames, 0.99), percentile(frames, 1.0), presses, moves);
}

// The same lines as buildIcs, neither escaped nor folded nor checked for repeats.
QByteArray bareLines(const QList<CalendarEpisode>& list, const QDateTime& now) {
    using namespace vt::calendar;
    QByteArray out;
    out.reserve(256 + list.size() * 480);
    for (const char* line :
         {"BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Vantrel//Airing calendar//EN",
          "CALSCALE:GREGORIAN", "METHOD:PUBLISH", "X-WR-CALNAME:Vantrel releases",
          "X-WR-CALDESC:New episodes and movies from your library"}) {
        out += line;
        out += "\r\n";
    }
    const QByteArray dtstamp = "DTSTAMP:" + ics::stamp(now).toUtf8() + "\r\n";
    const auto line = [&out](const QString& text) {
        out += text.toUtf8();
        out += "\r\n";
    };
    for (const CalendarEpisode& e : list) {
        out += "BEGIN:VEVENT\r\n";
        line("UID:" + ics::uid(e));
        out += dtstamp;
        if (e.timeKnown()) {
            line("DTSTART:" + ics::stamp(e.airsAt()));
            line("DTEND:" + ics::stamp(e.airsAt().addSecs(3600)));
        } else {
            line("DTSTART;VALUE=DATE:" + ics::date(e.date()));
            line("DTEND;VALUE=DATE:" + ics::date(e.date().addDays(1)));
            out += "TRANSP:TRANSPARENT\r\n";
        }
        line("SUMMARY:" + ics::summary(e));
        line("DESCRIPTION:" + ics::description(e));
        line("URL:" + ics::link(e));
        out += e.movie() ? "CATEGORIES:Movies\r\n" : "CATEGORIES:TV\r\n";
        out += "END:VEVENT\r\n";
    }
    out += "END:VCALENDAR\r\n";
    return out;
}

template <typename Fn> std::vector<double> timed(int runs, Fn fn) {
    std::vector<double> out;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        fn();
        out.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    vt::bench::renderAsTheProgram();
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < kPictures; ++i)
        paths << picture(QDir(dir.path()), i);
    QJsonObject images;
    for (int s = 0; s < kSeries; ++s)
        images.insert(QString("http://img/s%1").arg(s), paths[s % kPictures]);
    vt::testing::useFakeCoreScript(QDir(dir.path()), {{"images", images}});

    QElapsedTimer clock;
    clock.start();
    CoreBridge* core = CoreBridge::instance();
    qint64 arrivedNs = 0;
    int arrived = 0;
    core->on("calendar", [&](const QJsonValue&) {
        arrivedNs = clock.nsecsElapsed();
        ++arrived;
    });
    vt::testing::startCore(QStringLiteral(VT_FAKE_CORE_DIR), QDir(dir.path()));
    vt::input::InputWiring::instance()->startInput();
    const QDate today = QDate::currentDate();
    const auto post = [&](int run) {
        const int before = arrived;
        core->call("fake.post", {{"texts", QJsonArray{stateText(entries(today, run))}}});
        while (arrived == before)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            5);
    };

    QQmlEngine engine;
    vt::testing::prepareEngine(&engine, QStringLiteral(VT_DATA_DIR));
    QQuickWindow window;
    window.resize(1280, 720);
    window.show();
    vt::input::InputWiring::instance()->watch(&window);
    window.requestActivate();
    Nav::instance()->reset(AppTab::calendar);
    QQuickItem* screen = make(engine, window,
                              "import QtQuick\nimport Vantrel\nUiScale { width: 1280; height: 720\n"
                              "  MainScreen { anchors.fill: parent } }\n");
    if (!screen) return 1;
    post(0);
    settle(1500); // the posters arrive
    // Registered after the page's own listener: when the state has been handled.
    qint64 handledNs = 0;
    core->on("calendar", [&](const QJsonValue&) { handledNs = clock.nsecsElapsed(); });

    // 1. A new state to the next frame.
    std::vector<double> firstFrames;
    std::vector<vt::bench::Phases> phases(kRuns);
    for (int run = 1; run <= kRuns; ++run) {
        FrameWatch frames(window, clock);
        post(run);
        firstFrames.push_back(frames.next(arrivedNs, handledNs, &phases[size_t(run - 1)]));
        settle(200);
    }

    // 2. Right held over the days.
    const QString firstDay = "day " + QDate(today.year(), today.month(), 1).toString(Qt::ISODate);
    const QString lastDay =
        "day " + QDate(today.year(), today.month(), today.daysInMonth()).toString(Qt::ISODate);
    QQuickItem* start = findItem(screen, firstDay);
    if (!start) {
        std::fprintf(stderr, "ui_calendar: no %s\n", qPrintable(firstDay));
        return 1;
    }
    start->forceActiveFocus();
    settle(300);
    const auto pageEnd = [&] {
        const QString at = window.activeFocusItem() ? window.activeFocusItem()->objectName() : "";
        return at == lastDay ? 1 : at == firstDay ? -1 : 0;
    };
    const std::vector<double> idle = idleFrames(window, 60);
    const auto focusedDay = [&] {
        return window.activeFocusItem() ? window.activeFocusItem()->objectName() : QString();
    };
    int presses = 0, moves = 0;
    const std::vector<double> held = hold(
        window, [&](int code, bool repeat, QEvent::Type type) { key(window, code, repeat, type); },
        pageEnd, focusedDay, presses, moves);
    screen->setVisible(false);
    settle(200);

    // The floor: a plain grid of the same posters.
    QByteArray grid = "import QtQuick\nGridView { id: g; x: 56; y: 120; width: 1168; height: 420;"
                      " cellWidth: width / 7; cellHeight: height / 6; model: 42; focus: true\n"
                      " keyNavigationEnabled: true; property var posters: [";
    for (int i = 0; i < kPictures; ++i)
        grid += (i ? ",\"file://" : "\"file://") + paths[i].toUtf8() + "\"";
    grid += "]\n delegate: Rectangle { id: cell; required property int index;"
            " width: g.cellWidth - 6; height: g.cellHeight - 6;"
            " radius: 12; color: GridView.isCurrentItem ? \"#33FFFFFF\" : \"#11FFFFFF\"\n"
            "  Text { x: 8; y: 5; text: cell.index + 1; color: \"white\"; font.pixelSize: 13 }\n"
            "  Repeater { model: 4; Image { x: 8 + index * 14; y: 26; z: 4 - index;"
            " width: (parent.height - 32) * 2 / 3; height: parent.height - 32;"
            " sourceSize.width: width; fillMode: Image.PreserveAspectCrop;"
            " source: g.posters[(cell.index * 4 + index) % g.posters.length] } } } }\n";
    std::vector<double> floorFirst;
    QQuickItem* plain = nullptr;
    for (int run = 0; run <= kRuns; ++run) {
        delete plain;
        settle(100);
        const qint64 since = clock.nsecsElapsed();
        FrameWatch frames(window, clock);
        plain = make(engine, window, grid);
        if (!plain) return 1;
        const double ms = frames.next(since);
        if (run > 0) floorFirst.push_back(ms); // the first also decodes the pictures
        settle(200);
    }
    plain->forceActiveFocus();
    settle(300);
    const auto gridEnd = [&] {
        const int at = plain->property("currentIndex").toInt();
        return at >= 41 ? 1 : at <= 0 ? -1 : 0;
    };
    const std::vector<double> floorIdle = idleFrames(window, 60);
    const auto currentCell = [&] { return plain->property("currentIndex").toString(); };
    int floorPresses = 0, floorMoves = 0;
    // Each press runs what the grid's own key navigation runs on it.
    const auto step = [&](int code, bool, QEvent::Type type) {
        if (type == QEvent::KeyPress)
            QMetaObject::invokeMethod(plain, code == Qt::Key_Right ? "moveCurrentIndexRight"
                                                                   : "moveCurrentIndexLeft");
    };
    const std::vector<double> floorHeld =
        hold(window, step, gridEnd, currentCell, floorPresses, floorMoves);

    // 3. The export's text.
    const QDateTime now = QDateTime::currentDateTime();
    const QList<CalendarEpisode> kept =
        vt::calendar::ExportModel::exportWindow(entries(today, 0), now);
    qsizetype written = 0;
    const auto ours =
        timed(kRuns, [&] { written = vt::calendar::ics::buildIcs(kept, now).size(); });
    const auto bare = timed(kRuns, [&] { bareLines(kept, now); });

    printFigures("ui_calendar", "state to next frame", firstFrames);
    std::printf("ui_calendar: of which the page's handling / polish / sync / render (ms):");
    for (const auto& p : phases)
        std::printf(" %.1f/%.1f/%.1f/%.1f", p.listeners, p.polish, p.sync, p.render);
    std::printf("\n");
    printFigures("ui_calendar", "floor: grid made to first frame", floorFirst);
    std::printf("ui_calendar: idle frame median %.2f ms, the floor's %.2f ms\n", median(idle),
                median(floorIdle));
    report("Right held on the days", held, presses, moves);
    report("floor: Right held on the grid", floorHeld, floorPresses, floorMoves);
    printFigures("ui_calendar", "buildIcs", ours);
    printFigures("ui_calendar", "bare lines", bare);
    const double first = median(firstFrames), floor = median(floorFirst);
    const double p95 = percentile(held, 0.95), floorP95 = percentile(floorHeld, 0.95);
    const double ics = median(ours), plainIcs = median(bare);
    std::printf("ui_calendar: first frame median %.2f ms against %.2f ms (ratio %.2f, target <= "
                "1.5): %s\n",
                first, floor, first / floor, first <= 1.5 * floor ? "met" : "missed");
    std::printf("ui_calendar: held-key p95 %.2f ms against %.2f ms (ratio %.2f, target <= 1.5): "
                "%s\n",
                p95, floorP95, p95 / floorP95, p95 <= 1.5 * floorP95 ? "met" : "missed");
    std::printf("ui_calendar: buildIcs of %lld entries (%lld bytes) median %.2f ms against %.2f ms "
                "(ratio %.2f, target <= 2): %s\n",
                qlonglong(kept.size()), qlonglong(written), ics, plainIcs, ics / plainIcs,
                ics <= 2 * plainIcs ? "met" : "missed");
    delete plain;
    delete screen;
    return 0;
}
