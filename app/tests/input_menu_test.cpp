// The profile menu's power confirmation, the update prompt and the update section.

#include "input_fakes.h"
#include "power_fake.h"
#include "profile_menu.h"
#include "update_prompt.h"

#include <QSignalSpy>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace vt::input {
namespace {

using platform::PowerAction;

// calls collects the actions the model passed on. A cancelled question and a confirm with no
// question open must both leave it empty, because an entry there stands for a real restart or
// shutdown.
TEST(ProfileMenuTest, ConfirmRunsThePendingActionAndCancelRunsNothing) {
  platform::FakePower power;
  ProfileMenuModel menu(power);
  menu.ask("restart");
  EXPECT_EQ(menu.title(), "Restart this PC?");
  EXPECT_EQ(menu.text(), "Vantrel and every other open app will close and the PC will restart.");
  EXPECT_EQ(menu.confirmLabel(), "Restart");
  menu.cancel();
  EXPECT_EQ(menu.pending(), "");
  EXPECT_TRUE(power.calls.empty());
  menu.confirm();  // back on the list: nothing to confirm
  EXPECT_TRUE(power.calls.empty());

  // The second ask comes straight after a confirm, with no cancel between them, so one model must
  // be able to run several questions in turn.
  menu.ask("restart");
  menu.confirm();
  menu.ask("shutdown");
  EXPECT_EQ(menu.title(), "Shut down this PC?");
  EXPECT_EQ(menu.text(), "Vantrel and every other open app will close and the PC will turn off.");
  menu.confirm();
  // The exact list also rules out late entries from the cancelled question and the empty confirm
  // above: two confirmed questions, two actions, in the order asked.
  EXPECT_EQ(power.calls, (std::vector{PowerAction::reboot, PowerAction::poweroff}));
  EXPECT_EQ(menu.error(), "");
}

// A failure leaves the question open with the power layer's sentence beside it, so the user can
// confirm again or cancel. Cancelling has to clear the sentence too, or it would stand under the
// next question.
TEST(ProfileMenuTest, AFailedActionShowsItsSentenceAndKeepsTheConfirmation) {
  platform::FakePower power;
  power.failWith = "Vantrel couldn't shut down the PC.";
  ProfileMenuModel menu(power);
  menu.ask("shutdown");
  menu.confirm();
  EXPECT_EQ(menu.pending(), "shutdown");
  EXPECT_EQ(menu.error(), "Vantrel couldn't shut down the PC.");
  menu.cancel();
  EXPECT_EQ(menu.error(), "");
}

// The system layer falls back to systemctl when logind can't be reached (no system bus here).
TEST(SystemPowerTest, FallsBackToSystemctlAndReportsItsFailure) {
  // The process id keeps test processes that run at the same time out of each other's folder. The
  // scripts append to the log, so a shared one would mix their lines.
  const auto dir = std::filesystem::temp_directory_path() / ("vt-power-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto log = dir / "args";
  auto script = [&](const char* name, int code) {
    const auto path = dir / name;
    // The temporary stream closes at the end of this statement. The script must be complete and no
    // longer open for writing before it runs, since Linux refuses to execute a file that is open
    // for writing.
    std::ofstream(path) << "#!/bin/sh\necho \"$@\" >> " << log.string() << "\nexit " << code << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path.string();
  };
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (dir / "no-bus").string()).c_str(), 1);
  // The bus address set above names a socket that doesn't exist in the folder, so logind is out of
  // reach and run() ends at the script. Exit code 0 counts as success.
  EXPECT_TRUE(platform::systemPower(script("ok", 0))->run(PowerAction::reboot));
  const auto failed = platform::systemPower(script("bad", 1))->run(PowerAction::poweroff);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Vantrel couldn't shut down the PC.");
  // A program that can't be started is a failure as well. It writes nothing, so the log still
  // holds just the lines of the two scripts.
  EXPECT_FALSE(platform::systemPower((dir / "missing").string())->run(PowerAction::reboot));
  std::ifstream in(log);
  std::string first, second;
  std::getline(in, first);
  std::getline(in, second);
  // Each line is the script's whole argument list, so an exact match also shows that nothing was
  // passed besides the verb.
  EXPECT_EQ(first, "reboot");
  EXPECT_EQ(second, "poweroff");
  std::filesystem::remove_all(dir);
}

// The model with a fake core and clock. It is declared last because its initialiser uses the
// members above it; it is also destroyed first, before the fakes it was given.
struct UpdateRig {
  test::FakeCore core;
  test::FakeClock clock;
  int closed = 0;
  // The fixed "2 hours ago" keeps the status text independent of the real time, and closed counts
  // the model's requests to close the window.
  UpdateModel model{core, clock, [](qint64) { return QString("2 hours ago"); }, [this] { ++closed; }, "plenwick.app"};

  // An update the prompt can show: a release, the ready flag and the installed version. The notes
  // have five lines, one empty and one of spaces alone, so three should remain.
  static QJsonObject ready(const char* version) {
    return {{"available", QJsonObject{{"version", version}, {"notes", "Fixes\n\n• one\n  \n• two"}}},
            {"ready", true}, {"currentVersion", "0.3.12"}};
  }
};

TEST(UpdatePromptTest, LaterHidesThatVersionOnly) {
  UpdateRig rig;
  // The value is stored before start() and no event is sent, so the prompt can appear here just
  // from what the core already held.
  rig.core.lastValues["update"] = UpdateRig::ready("0.4.0");
  rig.model.start();
  EXPECT_TRUE(rig.model.promptShown());
  EXPECT_EQ(rig.model.versionLine(), QString::fromUtf8("Vantrel 0.4.0  ·  you have 0.3.12"));
  rig.model.later();
  EXPECT_FALSE(rig.model.promptShown());
  // The same version announced again stays hidden, while 0.4.1 below counts as new. The dismissal
  // is tied to the version, not to the prompt as a whole.
  rig.core.emitEvent("update", UpdateRig::ready("0.4.0"));
  EXPECT_FALSE(rig.model.promptShown());
  rig.core.emitEvent("update", UpdateRig::ready("0.4.1"));
  EXPECT_TRUE(rig.model.promptShown());
}

TEST(UpdatePromptTest, NothingShowsOverAPlayerOrWithoutAReadyRelease) {
  UpdateRig rig;
  rig.model.start();
  rig.model.setCovered(true);
  // The release arrives while the prompt is covered. It must be kept, because uncovering shows it
  // below without a second event.
  rig.core.emitEvent("update", UpdateRig::ready("0.4.0"));
  EXPECT_FALSE(rig.model.promptShown());
  rig.model.setCovered(false);
  EXPECT_TRUE(rig.model.promptShown());
  // The ready flag without a release, and then a release that isn't ready, each take the prompt
  // away: both facts are needed.
  rig.core.emitEvent("update", QJsonObject{{"ready", true}});
  EXPECT_FALSE(rig.model.promptShown());
  rig.core.emitEvent("update", QJsonObject{{"available", QJsonObject{{"version", "1"}}}, {"ready", false}});
  EXPECT_FALSE(rig.model.promptShown());
}

TEST(UpdatePromptTest, NotesKeepTheirNonBlankLines) {
  UpdateRig rig;
  rig.model.setUpdate(UpdateRig::ready("0.4.0"));
  const QVariantList notes = rig.model.notes();
  ASSERT_EQ(notes.size(), 3);
  EXPECT_EQ(notes[0].toMap()["text"].toString(), "Fixes");
  // item tells a bulleted line from a plain one: "Fixes" is plain, "• one" is an item.
  EXPECT_FALSE(notes[0].toMap()["item"].toBool());
  EXPECT_TRUE(notes[1].toMap()["item"].toBool());
  QJsonObject blank = UpdateRig::ready("0.4.0");
  blank["available"] = QJsonObject{{"version", "0.4.0"}, {"notes", "\n  \n"}};
  rig.model.setUpdate(blank);
  EXPECT_TRUE(rig.model.notes().isEmpty());
}

TEST(UpdatePromptTest, InstallClosesTheWindow600msAfterTheCoreAnswered) {
  UpdateRig rig;
  rig.model.setUpdate(UpdateRig::ready("0.4.0"));
  rig.model.install();
  // The fake holds the command with its reply callback, so the test decides when and how the core
  // answers by calling second.
  ASSERT_EQ(rig.core.pending.size(), 1u);
  rig.core.pending.front().second(QJsonValue(true));
  // 599 ms and then 1 ms pin the delay to 600 ms, counted from the answer.
  rig.clock.advanceMs(599);
  EXPECT_EQ(rig.closed, 0);
  rig.clock.advanceMs(1);
  EXPECT_EQ(rig.closed, 1);
  rig.model.install();
  // back() is the newest command. After a refused install the window must stay open, so closed is
  // still 1 well past the 600 ms.
  rig.core.pending.back().second(tl::unexpected(QString("The installer could not start.")));
  rig.clock.advanceMs(1000);
  EXPECT_EQ(rig.closed, 1);
}

TEST(UpdatesPanelTest, StatusTextTakesTheFirstRuleThatApplies) {
  UpdateRig rig;
  const QJsonObject release{{"version", "0.4.0"}};
  struct Case {
    QJsonObject update;
    const char* status;
  };
  // Most rows satisfy several rules at once, which fixes their order: checking beats installing,
  // progress beats an error, an error beats the plain "is available". 0.426 must be rounded to
  // 43%, as cutting it off would give 42. A lastChecked sent as a string isn't taken as a time, so
  // that row shows the version alone.
  const Case cases[] = {
      {{{"checking", true}, {"installing", true}}, "Checking plenwick.app…"},
      {{{"installing", true}, {"available", release}}, "Installing 0.4.0…"},
      {{{"progress", 0.426}, {"available", release}, {"error", "x"}}, "Downloading 0.4.0 · 43%"},
      {{{"available", release}, {"ready", true}, {"currentVersion", "0.3.12"}},
       "Version 0.4.0 is ready to install · you have 0.3.12"},
      {{{"available", release}, {"error", "The download failed."}}, "The download failed."},
      {{{"available", release}}, "Version 0.4.0 is available"},
      {{{"currentVersion", "0.3.12"}, {"lastChecked", "1700000000000"}}, "Version 0.3.12"},
      {{{"currentVersion", "0.3.12"}, {"lastChecked", 1700000000000.0}},
       "Version 0.3.12 is the newest · checked 2 hours ago"},
  };
  // One model takes the rows in turn, so each update must replace the last one whole. A "checking"
  // left over from the first row would win in the rows after it.
  for (const Case& c : cases) {
    rig.model.setUpdate(c.update);
    EXPECT_EQ(rig.model.statusText(), QString::fromUtf8(c.status));
  }
  // Progress alone, with no release named, is enough to block a new check.
  rig.model.setUpdate({{"progress", 0.5}});
  EXPECT_FALSE(rig.model.checkEnabled());
  rig.model.setUpdate({{"checking", true}});
  EXPECT_FALSE(rig.model.checkEnabled());
  EXPECT_EQ(rig.model.checkLabel(), QString::fromUtf8("Checking…"));
  rig.model.setUpdate({});
  EXPECT_TRUE(rig.model.checkEnabled());
  rig.model.check();
  // A count of one also shows that none of the updates set above sent a command by itself.
  ASSERT_EQ(rig.core.sent.size(), 1u);
  EXPECT_EQ(rig.core.sent[0].command, "update.check");
}

}  // namespace
}  // namespace vt::input
