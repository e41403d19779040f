// A watch party's guest polls under Xvfb (`xvfb-run -a build-bench/bench/party_poll`): the real
// staged core with PLENWICK_PARTY on the test kit's fake party server, and the chat panel in a
// real window. 500 rounds, each carrying 20 new messages: from the poll the timer's tick starts
// (WatchParty's pollNow) to the chat panel's next drawn frame. The floor, in the same run, the
// same window and interleaved with it, does the same work without our interface: the same
// "party.call" poll answered by the fake and returned by the core, its new messages put at the
// top of a plain list model (the newest 100 kept), and the next frame of a bare ListView of the
// same size drawing them as the chat does (a wrapped plain-text line with the sender over its
// start). The floor used to stop at the core's answer and drew no frame, so it held a frame
// against none. Targets: median ≤ 1.5 × the floor, p95 ≤ 2 ×. A round that a timer's own poll
// overlapped is left out and counted.
#include "frame_bench.h"
#include <QQuickWindow>

#include "bridge/core_bridge.h"
#include "features/party/watch_party.h"
#include "frame/feature_env.h"
#include "http/endpoints.h"
#include "support/fake_party.h"
#include "testing/quick_setup.h"
#include "testing/tree_path_qt.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

using vt::bench::FrameWatch;
using vt::bench::median;
using vt::bench::percentile;
using vt::bench::settle;

constexpr int kRounds = 500;
constexpr int kPerRound = 20;
constexpr int kKept = 100;

// The floor's chat: a plain list model of the newest messages first, each poll's new ones
// inserted at the top in one go and the oldest dropped past 100.
class FloorLines : public QAbstractListModel {
  public:
    enum { SenderRole = Qt::UserRole + 1, LineRole };
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(lines_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= int(lines_.size())) return {};
        const auto& line = lines_[std::size_t(index.row())];
        return role == SenderRole ? line.first : role == LineRole ? line.second : QVariant();
    }
    QHash<int, QByteArray> roleNames() const override {
        return {{SenderRole, "sender"}, {LineRole, "line"}};
    }
    void prepend(const QJsonArray& messages) {
        if (messages.isEmpty()) return;
        beginInsertRows({}, 0, int(messages.size()) - 1);
        std::vector<std::pair<QString, QString>> added;
        for (qsizetype i = messages.size(); i-- > 0;) {
            const QJsonObject message = messages.at(i).toObject();
            added.emplace_back(message.value("from").toString(), message.value("text").toString());
        }
        lines_.insert(lines_.begin(), added.begin(), added.end());
        endInsertRows();
        if (lines_.size() > std::size_t(kKept)) {
            beginRemoveRows({}, kKept, int(lines_.size()) - 1);
            lines_.resize(kKept);
            endRemoveRows();
        }
    }

  private:
    std::vector<std::pair<QString, QString>> lines_;
};

void waitUntil(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

} // namespace

int main(int argc, char** argv) {
    vt::bench::renderAsTheProgram();
    QGuiApplication app(argc, argv);
    for (const auto& entry : vt::endpoints::table())
        qputenv(("VANTREL_ENDPOINT_" + std::string(entry.name)).c_str(), "http://127.0.0.1:9");
    vt::test::FakeParty fake;
    fake.use_in_environment();
    QTemporaryDir dir;
    vt::testing::startCore(vt::testing::treePath(VT_STAGE_DIR), QDir(dir.path()));
    vt::FeatureEnv& env = vt::programEnv();
    auto& watch = vt::party::WatchParty::of(env);

    const auto code = fake.host(
        "Ann", {{"meta", {{"id", "tt9"}, {"type", "movie"}}}, {"videoId", "tt9"}}, 0.0, true);
    bool joined = false;
    watch.join(QString::fromStdString(code), {}, [&](auto) { joined = true; });
    waitUntil([&] { return joined; });

    QQmlEngine engine;
    vt::testing::prepareEngine(&engine, QStringLiteral(VT_DATA_DIR));
    QQuickWindow window;
    window.resize(1280, 720);
    window.show();
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Vantrel\nPartyChat { height: 720; x: 940 }", QUrl());
    auto* chat = qobject_cast<QQuickItem*>(component.create());
    if (!chat) {
        std::fprintf(stderr, "party_poll: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    chat->setParentItem(window.contentItem());
    settle(500);

    QElapsedTimer clock;
    clock.start();
    qint64 handledNs = -1;
    QObject::connect(&watch, &vt::party::WatchParty::messagesChanged,
                     [&] { handledNs = clock.nsecsElapsed(); });

    std::vector<double> floor, ui, bareFrame;
    std::vector<vt::bench::Phases> phases;
    // A small Text at the window's corner, changed between rounds: what one frame costs.
    QQmlComponent bareComponent(&engine);
    bareComponent.setData("import QtQuick\nText { x: 8; y: 8; color: \"white\" }", QUrl());
    auto* bare = qobject_cast<QQuickItem*>(bareComponent.create());
    bare->setParentItem(window.contentItem());
    // The floor's list, left of the chat, drawn as the chat draws its lines.
    FloorLines floorLines;
    QQmlComponent floorComponent(&engine);
    floorComponent.setData(
        "import QtQuick\nimport Vantrel\n"
        "ListView { x: 600; y: 16; width: 308; height: 600; clip: true; spacing: 6\n"
        "  verticalLayoutDirection: ListView.BottomToTop; reuseItems: true\n"
        "  delegate: Text { required property string sender; required property string line\n"
        "    width: ListView.view.width; wrapMode: Text.Wrap; textFormat: Text.PlainText\n"
        "    font: T.bodyMedium; color: \"white\"; text: sender + \"  \" + line\n"
        "    Text { textFormat: Text.PlainText; font: parent.font; color: \"coral\"\n"
        "      text: parent.sender }\n"
        "  }\n"
        "}\n",
        QUrl());
    auto* floorList = qobject_cast<QQuickItem*>(floorComponent.create());
    if (!floorList) {
        std::fprintf(stderr, "party_poll: %s\n", qPrintable(floorComponent.errorString()));
        return 1;
    }
    floorList->setProperty("model", QVariant::fromValue(static_cast<QObject*>(&floorLines)));
    floorList->setParentItem(window.contentItem());
    settle(200);
    qint64 floorSince = 0;
    qsizetype floorListed = 0;
    int overlapped = 0;
    long said = 0;
    const auto say = [&](const char* who) {
        for (int i = 0; i < kPerRound; ++i)
            said = fake.say(code, who, "message " + std::to_string(said) + " of the round");
    };
    for (int round = 0; round < kRounds; ++round) {
        // The floor: the same poll through the core, its messages listed, to the next frame.
        say("Bo");
        qint64 listedNs = -1;
        FrameWatch floorFrames(window, clock);
        const qint64 f0 = clock.nsecsElapsed();
        env.core.call("party.call",
                      {{"action", "poll"},
                       {"code", QString::fromStdString(code)},
                       {"memberId", "floor"},
                       {"since", floorSince}},
                      [&](tl::expected<QJsonValue, QString> reply) {
                          if (reply) {
                              const auto messages = reply->toObject().value("messages").toArray();
                              floorListed += messages.size();
                              floorLines.prepend(messages);
                          }
                          listedNs = clock.nsecsElapsed();
                      });
        waitUntil([&] { return listedNs >= 0; });
        floor.push_back(floorFrames.next(f0, listedNs));
        floorSince = said;

        // The interface: the tick's poll to the chat's next frame.
        say("Cy");
        const auto pollsBefore = fake.seen("poll").size();
        FrameWatch frames(window, clock);
        handledNs = -1;
        const qint64 t0 = clock.nsecsElapsed();
        watch.pollNow();
        waitUntil([&] { return handledNs >= 0; });
        vt::bench::Phases phase;
        const double ms = frames.next(t0, handledNs, &phase);
        if (fake.seen("poll").size() - pollsBefore != 1) {
            ++overlapped;
            continue;
        }
        ui.push_back(ms);
        phases.push_back(phase);

        // A bare frame: one Text changed, to the next frame drawn.
        FrameWatch bareFrames(window, clock);
        const qint64 b0 = clock.nsecsElapsed();
        bare->setProperty("text", QString::number(round));
        bareFrame.push_back(bareFrames.next(b0));
    }
    const double fm = median(floor), fp = percentile(floor, 0.95);
    const double um = median(ui), up = percentile(ui, 0.95);
    std::printf("party_poll: %d rounds of %d messages, %zu measured (%d overlapped by a tick)\n",
                kRounds, kPerRound, ui.size(), overlapped);
    std::printf("party_poll: floor median %.2f ms p95 %.2f ms (%lld messages listed)\n", fm, fp,
                static_cast<long long>(floorListed));
    std::printf("party_poll: chat  median %.2f ms p95 %.2f ms\n", um, up);
    std::printf("party_poll: median %.2fx the floor's (target <= 1.5x), p95 %.2fx the floor's "
                "p95 and %.2fx its median (target <= 2x)\n",
                um / fm, up / fp, up / fm);
    const auto phaseMedian = [&](double vt::bench::Phases::*part) {
        std::vector<double> v;
        for (const auto& p : phases)
            v.push_back(p.*part);
        return median(v);
    };
    std::printf("party_poll: chat's parts (medians): poll answered and applied %.2f ms, to the "
                "sync %.2f ms, sync %.2f ms, render %.2f ms\n",
                phaseMedian(&vt::bench::Phases::listeners), phaseMedian(&vt::bench::Phases::polish),
                phaseMedian(&vt::bench::Phases::sync), phaseMedian(&vt::bench::Phases::render));
    std::printf("party_poll: a bare frame (one Text changed) median %.2f ms p95 %.2f ms\n",
                median(bareFrame), percentile(bareFrame, 0.95));
    watch.leave();
    settle(200);
    return 0;
}
