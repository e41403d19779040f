// The Display page on a fake set of displays and a real start-up choice in a scratch folder:
// the monitor lines, the marks as the choice changes, the size chips and what each sends.

#include "features/settings/display_settings_model.h"
#include "shell/monitors.h"
#include "testing/input_fakes.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace vt::settings {
namespace {

using input::test::FakeCore;
using Monitor = DisplayMonitor;

Monitor monitor(qint64 id, const char* name, QRectF frame, double scale, bool primary) {
    return {id, name, frame, scale, primary};
}

// The work area is set to the whole frame, because DisplayMonitor has no separate value for it.
shell::Monitor toShell(const Monitor& d) {
    shell::Monitor m;
    m.id = d.id;
    m.name = d.name;
    m.frame = m.workArea = d.frame;
    m.scaleFactor = d.scaleFactor;
    m.primary = d.primary;
    return m;
}

// The displays are a list the test sets; the choice is the shell's own, in a scratch folder.
class FakeDisplays final : public DisplaySeat {
  public:
    QList<Monitor> list;
    shell::StartupMonitor startup;
    QList<qint64> movedTo;
    // Counts the display queries, which shows that the model reads the list when it starts and on
    // refresh() but not in between.
    int reads = 0;
    QList<Monitor> monitors() override {
        ++reads;
        return list;
    }
    std::optional<QJsonObject> choice() const override { return startup.choice(); }
    // Leaves the matching to the real start-up choice and passes on just the id. An empty result
    // means that no listed monitor matches, whether because nothing was chosen or because the
    // chosen one is gone.
    std::optional<qint64> resolve(const QList<Monitor>& monitors) const override {
        QList<shell::Monitor> shellList;
        for (const Monitor& m : monitors)
            shellList << toShell(m);
        const auto chosen = startup.resolve(shellList);
        return chosen ? std::optional<qint64>(chosen->id) : std::nullopt;
    }
    // An empty value clears the choice, which the page shows as the mouse option.
    void choose(const std::optional<Monitor>& m) override {
        startup.set(m ? std::optional<shell::Monitor>(toShell(*m)) : std::nullopt);
    }
    int follow(std::function<void()> changed) override {
        return startup.follow(std::move(changed));
    }
    void unfollow(int id) override { startup.unfollow(id); }
    void moveTo(const Monitor& m) override { movedTo << m.id; }
};

const Monitor kLeft = monitor(11, "DP-1", {0, 0, 1920, 1080}, 1.0, true);
const Monitor kRight = monitor(22, "HDMI-1", {1920, 0, 2560, 1440}, 1.5, false);

// The folder is declared first so that it is removed last, after the start-up choice that writes
// into it. The model comes after the core and displays it uses.
struct DisplayRig {
    QTemporaryDir dir;
    FakeCore core;
    FakeDisplays displays;
    std::unique_ptr<DisplaySettingsModel> model;
    explicit DisplayRig(QList<Monitor> list = {kLeft, kRight}) {
        displays.list = std::move(list);
        // Loading comes before the model is made and started, so its first marks already rest on
        // the folder's contents.
        displays.startup.load(dir.path());
        model = std::make_unique<DisplaySettingsModel>(core, displays);
        model->start();
    }
    QString title(int i) const { return model->monitorRows()[i].toMap().value("title").toString(); }
    QString line(int i) const {
        return model->monitorRows()[i].toMap().value("subtitle").toString();
    }
    QJsonObject stored() const {
        // A file that does not exist yet gives an empty object, so a caller can keep asking until
        // it appears.
        QFile f(dir.filePath("window.json"));
        return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object()
                                           : QJsonObject();
    }
    // The file is written in the background.
    QJsonObject waitForStored(const std::function<bool(const QJsonObject&)>& done) const {
        // Waits up to 500 rounds of 10 ms, about 5 seconds, and lets queued events run in between.
        // When time runs out it returns the last state, and the caller's own check then reports
        // the difference.
        for (int i = 0; i < 500; ++i) {
            const QJsonObject o = stored();
            if (done(o)) return o;
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        return stored();
    }
};

TEST(DisplaySettingsTest, MonitorLinesNameSizeScaleAndTheMainDisplay) {
    struct Case {
        Monitor m;
        int n;
        const char* line;
    };
    // The size is the frame times the scale, rounded: 2560 × 1.5 gives 3840, and 1366 × 1.0049 =
    // 1372.69 gives 1373. The percentage is rounded too, so a scale of 1.0049 reads 100%.
    const Case cases[] = {
        {kLeft, 1, "Monitor 1 · 1920 × 1080 · Main display"},
        {kRight, 2, "Monitor 2 · 3840 × 2160 · 150% scale"},
        {monitor(3, "", {0, 0, 1280, 720}, 1.25, false), 3, "Monitor 3 · 1600 × 900 · 125% scale"},
        {monitor(4, "", {0, 0, 1366, 768}, 1.0049, true), 1,
         "Monitor 1 · 1373 × 772 · 100% scale · Main display"}, // not exactly 1: the part shows
    };
    for (const Case& c : cases)
        EXPECT_EQ(DisplaySettingsModel::monitorLine(c.m, c.n), QString::fromUtf8(c.line));

    DisplayRig rig;
    EXPECT_EQ(rig.title(0), "DP-1");
    EXPECT_EQ(rig.line(1), QString::fromUtf8("Monitor 2 · 3840 × 2160 · 150% scale"));
    // Without a name the title falls back to the position in the list, counted from 1.
    DisplayRig unnamed(
        {monitor(1, "", {0, 0, 800, 600}, 1, true), monitor(2, "", {800, 0, 800, 600}, 1, false)});
    EXPECT_EQ(unnamed.title(0), "Monitor 1");
    EXPECT_EQ(unnamed.title(1), "Monitor 2");
}

TEST(DisplaySettingsTest, PickingStoresTheChoiceAndMovesTheWindowButTheMouseDoesNot) {
    DisplayRig rig;
    QSignalSpy marks(rig.model.get(), &DisplaySettingsModel::choiceChanged);
    EXPECT_TRUE(rig.model->mouseMarked());
    EXPECT_EQ(rig.model->markedIndex(), -1);

    // The argument is a row index, so 1 means kRight, whose id 22 is what reaches moveTo(). One
    // pick has to give one choiceChanged, although the choice also reports back through follow().
    rig.model->pick(1);
    EXPECT_EQ(rig.displays.movedTo, QList<qint64>{22});
    EXPECT_EQ(marks.count(), 1);
    EXPECT_EQ(rig.model->markedIndex(), 1);
    EXPECT_FALSE(rig.model->mouseMarked());
    const QJsonObject stored =
        rig.waitForStored([](const QJsonObject& o) { return o.contains("monitor"); });
    EXPECT_EQ(QJsonDocument(stored).toJson(QJsonDocument::Compact),
              R"({"monitor":{"id":22,"name":"HDMI-1","x":1920,"y":0}})");

    rig.model->pick(-1);
    EXPECT_EQ(rig.displays.movedTo.size(), 1) << "the mouse choice leaves the window where it is";
    EXPECT_TRUE(rig.model->mouseMarked());
    const QJsonObject cleared =
        rig.waitForStored([](const QJsonObject& o) { return o.value("monitor").isNull(); });
    EXPECT_TRUE(cleared.value("monitor").isNull());

    // A change made elsewhere moves the marks too.
    rig.displays.choose(kLeft);
    EXPECT_EQ(rig.model->markedIndex(), 0);
}

TEST(DisplaySettingsTest, AnUnpluggedChoiceMarksNothingAndNamesIt) {
    DisplayRig rig;
    rig.model->pick(1);
    rig.displays.list = {kLeft};
    EXPECT_EQ(rig.model->markedIndex(), 1) << "the list is read only on Refresh";
    rig.model->refresh();
    // One read came from start() and one from refresh(); neither the pick nor the marks asked
    // again.
    EXPECT_EQ(rig.displays.reads, 2);
    // Neither a row nor the mouse is marked: the choice is kept while its monitor is away, and the
    // missing line explains what happens meanwhile.
    EXPECT_EQ(rig.model->markedIndex(), -1);
    EXPECT_FALSE(rig.model->mouseMarked());
    EXPECT_EQ(rig.model->missingLine(),
              "The monitor you picked (HDMI-1) isn't connected, so Vantrel opens where the mouse "
              "is until it's back.");
    rig.model->pick(-1);
    EXPECT_EQ(rig.model->missingLine(), "");
    EXPECT_TRUE(rig.model->mouseMarked());

    // A failed display query lists nothing; a stored choice without a name is "unknown".
    DisplayRig none(QList<Monitor>{});
    none.displays.choose(monitor(5, "", {0, 0, 10, 10}, 1, false));
    EXPECT_EQ(none.model->missingLine(),
              "The monitor you picked (unknown) isn't connected, so Vantrel opens where the "
              "mouse is until it's back.");
}

TEST(DisplaySettingsTest, SizeChipsSelectWithinOneHundredthAndControlsSendTheirValues) {
    // A chip is marked when the zoom lies within 0.01 of it: 1.005 still counts as 100% and 1.4999
    // as 150%. 1.2 is 0.05 away from its nearest chip, so the index is -1. A missing or
    // non-numeric zoom counts as 1.
    const std::pair<QJsonObject, int> cases[] = {
        {{}, 1},
        {{{"uiZoom", 1.005}}, 1},
        {{{"uiZoom", 1.2}}, -1},
        {{{"uiZoom", 0.85}}, 0},
        {{{"uiZoom", 1.4999}}, 4},
        {{{"uiZoom", "1.5"}}, 1}, // not a number: the default
    };
    for (const auto& [settings, chip] : cases) {
        DisplayRig rig;
        rig.core.emitEvent("playerSettings", settings);
        EXPECT_EQ(rig.model->zoomIndex(), chip)
            << QJsonDocument(settings).toJson(QJsonDocument::Compact).toStdString();
    }

    DisplayRig rig;
    QSignalSpy spy(rig.model.get(), &DisplaySettingsModel::settingsChanged);
    EXPECT_EQ(rig.model->themeId(), "dusk");
    EXPECT_EQ(rig.model->zoomChips(),
              QStringList({"85%", "Normal (100%)", "115%", "130%", "150%"}));
    EXPECT_EQ(rig.model->themes().size(), 6);
    EXPECT_EQ(rig.model->themes()[5].toMap().value("label").toString(), "Silver");
    // Chip 3 stands for 130% and sends 1.3. The two switches send true because they are off
    // without settings.
    rig.model->chooseTheme("ocean");
    rig.model->chooseZoom(3);
    rig.model->toggleTrueBlack();
    rig.model->toggleMatchRefreshRate();
    EXPECT_EQ(rig.model->themeId(), "dusk") << "nothing moves before the next playerSettings";
    QStringList sent;
    for (const auto& s : rig.core.sent)
        sent << s.command + " " + QJsonDocument(s.args).toJson(QJsonDocument::Compact);
    EXPECT_EQ(sent, QStringList({R"(player.set {"key":"theme","value":"ocean"})",
                                 R"(player.set {"key":"uiZoom","value":1.3})",
                                 R"(player.set {"key":"trueBlack","value":true})",
                                 R"(player.set {"key":"matchRefreshRate","value":true})"}));
    rig.core.emitEvent("playerSettings", QJsonObject{{"theme", "ocean"}, {"trueBlack", true}});
    // Two fields changed in one event give one signal, and the four controls before it gave none.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(rig.model->themeId(), "ocean");
    EXPECT_TRUE(rig.model->trueBlack());
}

} // namespace
} // namespace vt::settings
