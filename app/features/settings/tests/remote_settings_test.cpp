// The Remotes page's model: the device rows as a table, devices moving between the panels,
// the not-yet states before the core publishes, the commands of every control, the companion
// block and "Try it".

#include "bluetooth_settings_fake.h"
#include "features/settings/remote_rows.h"
#include "features/settings/remote_settings_model.h"
#include "features/settings/tests/remote_rig.h"
#include "input/remote_device.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace vt::settings {
namespace {

using test::device;
using test::RemoteRig;

// The row builders take devices as readDevice returns them, so the tests send the core's JSON
// through it instead of writing that shape by hand.
QVariantList read(const QJsonArray& devices) {
    QVariantList out;
    for (const QJsonValue& d : devices)
        out << input::readDevice(d.toObject());
    return out;
}

QStringList ids(const QVariantList& rows) {
    QStringList out;
    for (const QVariant& row : rows)
        out << row.toMap().value("id").toString();
    return out;
}

// Remotes are listed whether connected or not, connected ones first: shield and locked move ahead
// of away, and the order inside each group stays. Other devices are listed while connected, so the
// unplugged keyboard is in neither panel.
TEST(RemoteRowsTest, DevicesAsTheTwoPanelsDrawThem) {
    const QJsonArray devices{
        device("away", "Old remote", {{"connected", false}, {"profile", "Fire TV"}}),
        device("shield", "SHIELD Remote",
               {{"profile", "NVIDIA SHIELD"}, {"customized", true}, {"bus", "usb"}}),
        device("locked", "Locked", {{"readable", false}, {"bus", "i2c"}}),
        device("pad", "Game pad", {{"remote", false}, {"remoteChoice", false}}),
        device("kbd", "Keyboard",
               {{"remote", false}, {"bus", ""}, {"vendor", 0x1}, {"product", 0xABCDE}}),
        device("gone", "Unplugged keyboard", {{"remote", false}, {"connected", false}}),
        device("noname", "", {{"connected", false}}),
    };
    const QVariantList remotes = remotes::remoteRows(read(devices));
    EXPECT_EQ(ids(remotes), (QStringList{"shield", "locked", "away", "noname"}))
        << "connected first, otherwise in the core's order";

    struct Row {
        const char* id;
        const char* name;
        const char* line;
        bool unreadable;
    };
    // The line starts with the bus, or with "Not connected" in its place, then has the profile or
    // "Standard remote buttons", then "Customized" if it applies. The i2c bus is shown as it came,
    // and an empty device name becomes "Remote".
    const Row rows[] = {
        {"shield", "SHIELD Remote", "USB · NVIDIA SHIELD · Customized", false},
        {"locked", "Locked", "i2c · Standard remote buttons", true},
        {"away", "Old remote", "Not connected · Fire TV", false},
        {"noname", "Remote", "Not connected · Standard remote buttons", false},
    };
    for (int i = 0; i < 4; ++i) {
        const QVariantMap row = remotes[i].toMap();
        EXPECT_EQ(row["name"].toString(), QString::fromUtf8(rows[i].name)) << rows[i].id;
        EXPECT_EQ(row["line"].toString(), QString::fromUtf8(rows[i].line)) << rows[i].id;
        EXPECT_EQ(row["unreadable"].toBool(), rows[i].unreadable) << rows[i].id;
        // i < 2 relies on the sorting: the two connected rows come first.
        EXPECT_EQ(row["connected"].toBool(), i < 2) << rows[i].id;
    }

    const QVariantList others = remotes::otherRows(read(devices));
    ASSERT_EQ(ids(others), (QStringList{"pad", "kbd"}))
        << "neither remote nor connected: not shown";
    // Vendor and product are upper-case hex, padded to four digits but not cut: 0x268 gives 0268,
    // and 0xABCDE further down stays ABCDE.
    EXPECT_EQ(others[0].toMap()["line"].toString(), QString::fromUtf8("Bluetooth · 054C:0268"));
    // automatic is true when remoteChoice holds a value, even false, and false when it is null.
    // Reading the choice as a plain bool would lose the difference between "no" and "not chosen".
    EXPECT_TRUE(others[0].toMap()["automatic"].toBool()) << "the user's own choice";
    EXPECT_EQ(others[1].toMap()["line"].toString(), "0001:ABCDE") << "no bus: the ids alone";
    EXPECT_FALSE(others[1].toMap()["automatic"].toBool()) << "the core's own decision";
}

// The fourth argument is the function that opens the Bluetooth settings; tests that don't use that
// control pass nullptr. noRemote() is true before a list has come and also for a list without
// remotes, so remotesPublished() is what tells the two apart.
TEST(RemoteSettingsModelTest, ADeviceMovesBetweenThePanelsWhenItsRemoteFlagFlips) {
    RemoteRig rig;
    RemoteSettingsModel model(rig.core, rig.input, rig.companion, nullptr);
    EXPECT_FALSE(model.remotesPublished()) << "no \"remotes\" yet: not in this version";
    EXPECT_TRUE(model.noRemote());
    QSignalSpy changed(&model, &RemoteSettingsModel::devicesChanged);

    rig.remotes({device("r", "Remote one")});
    EXPECT_TRUE(model.remotesPublished());
    EXPECT_EQ(model.remoteRows()->count(), 1);
    EXPECT_FALSE(model.showOthers());
    rig.remotes({device("r", "Remote one", {{"remote", false}, {"remoteChoice", false}})});
    EXPECT_TRUE(model.noRemote());
    ASSERT_EQ(model.otherRows()->count(), 1);
    EXPECT_TRUE(model.otherRows()->at(0)["automatic"].toBool());
    rig.remotes({});
    EXPECT_TRUE(model.noRemote());
    EXPECT_FALSE(model.showOthers());
    // Three lists came after the spy was set. The flip takes a row out of one panel and puts it in
    // the other, yet it gives one signal for both.
    EXPECT_EQ(changed.size(), 3);

    // A page opened after the core published starts from the last value.
    RemoteSettingsModel later(rig.core, rig.input, rig.companion, nullptr);
    // The last list was empty, so published means that a list has come, not that it holds a
    // device.
    EXPECT_TRUE(later.remotesPublished());
}

TEST(RemoteSettingsModelTest, AnEventChangesTheRowInPlace) {
    RemoteRig rig;
    RemoteSettingsModel model(rig.core, rig.input, rig.companion, nullptr);
    rig.remotes({device("a", "A"), device("b", "B")});
    // The spies are set after the first list, or its rows would count as inserted. In the second
    // list A is unchanged and B becomes customized, so one dataChanged is due.
    QSignalSpy inserted(model.remoteRows(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model.remoteRows(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy data(model.remoteRows(), &QAbstractItemModel::dataChanged);
    rig.remotes({device("a", "A"), device("b", "B", {{"customized", true}})});
    EXPECT_EQ(inserted.size() + removed.size(), 0) << "the rows' delegates, and focus, stay";
    EXPECT_EQ(data.size(), 1);
}

TEST(RemoteSettingsModelTest, EveryControlSendsItsCommand) {
    RemoteRig rig;
    platform::FakeBluetoothSettings bluetooth;
    RemoteSettingsModel model(rig.core, rig.input, rig.companion, [&] { return bluetooth.open(); });
    // The toggle sends the opposite of the last known state: with nothing reported the app counts
    // as on, which gives false, and after the event with enabled false it gives true.
    model.togglePhoneApp();
    rig.core.emitEvent("companionState", QJsonObject{{"enabled", false}});
    model.togglePhoneApp();
    model.forgetPhone("p1");
    model.notARemote("r");
    model.useAsRemote("r");
    model.automatic("r");
    model.forget("r");
    // notARemote, useAsRemote and automatic share one command with false, true and null; null
    // gives the decision back to the core.
    EXPECT_EQ(rig.commands(), (QStringList{
                                  R"(companion.setEnabled {"on":false})",
                                  R"(companion.setEnabled {"on":true})",
                                  R"(companion.forget {"id":"p1"})",
                                  R"(remotes.setRemote {"id":"r","remote":false})",
                                  R"(remotes.setRemote {"id":"r","remote":true})",
                                  R"(remotes.setRemote {"id":"r","remote":null})",
                                  R"(remotes.forget {"id":"r"})",
                              }));
    EXPECT_TRUE(model.openBluetoothSettings());
    EXPECT_EQ(bluetooth.opened, 1);
    bluetooth.opens = false;
    EXPECT_FALSE(model.openBluetoothSettings()) << "no settings program: nothing happens";
}

TEST(RemoteSettingsModelTest, TheCompanionBlock) {
    RemoteRig rig;
    RemoteSettingsModel model(rig.core, rig.input, rig.companion, nullptr);
    EXPECT_FALSE(model.companionPublished());
    EXPECT_TRUE(model.phoneAppEnabled()) << "on until the core says otherwise";
    EXPECT_TRUE(model.phoneAppSubtitle().endsWith("pick Vantrel."));

    const QString intro = "Vantrel Remote on your phone: touchpad, keyboard, remote buttons, and "
                          "Settings you can type on the phone. Open it on the same Wi-Fi and pick ";
    struct Case {
        QJsonObject state;
        QString subtitle;
    };
    // A missing enabled counts as on. A null address drops the words in brackets, enabled false
    // replaces the intro even when an address is present, and a failure text is shown as it came
    // in place of intro, name and address.
    const Case cases[] = {
        {{{"name", "Vantrel on den"}, {"address", "192.168.1.20"}},
         intro + "Vantrel on den (or type 192.168.1.20)."},
        {{{"name", "Vantrel on den"}, {"address", QJsonValue()}}, intro + "Vantrel on den."},
        {{{"enabled", false}, {"address", "192.168.1.20"}},
         "Let Vantrel Remote on your phone control Vantrel."},
        // The port held by another program: said, and no address to type.
        {{{"name", "Vantrel on den"},
          {"running", false},
          {"address", "192.168.1.20:47610"},
          {"failure", "The phone app couldn't start: port 47610 is in use by another program. "
                      "Switch the phone app off and on again to try again."}},
         "The phone app couldn't start: port 47610 is in use by another program. Switch the "
         "phone app off and on again to try again."},
    };
    for (const Case& c : cases) {
        rig.core.emitEvent("companionState", c.state);
        EXPECT_EQ(model.phoneAppSubtitle(), c.subtitle);
    }
    EXPECT_TRUE(model.companionPublished());

    // Switched off, the paired phones are still listed and can be forgotten.
    rig.core.emitEvent("companionState",
                       QJsonObject{{"enabled", false},
                                   {"devices", QJsonArray{QJsonObject{{"id", "p1"},
                                                                      {"name", "<b>Ada</b>"},
                                                                      {"connected", true}},
                                                          QJsonObject{{"id", "p2"}}}}});
    ASSERT_EQ(model.phoneRows()->count(), 2);
    // p2 has just an id, so its row shows the fallbacks: the name "Phone" and, with connected
    // missing, "Paired". The markup in p1's name comes through unchanged, so the model neither
    // strips nor escapes it.
    const QVariantMap first = model.phoneRows()->at(0), second = model.phoneRows()->at(1);
    EXPECT_EQ(first["name"].toString(), "<b>Ada</b>");
    EXPECT_EQ(first["subtitle"].toString(),
              QString::fromUtf8("Connected now · select to forget this phone"));
    EXPECT_EQ(first["icon"].toString(), "link");
    EXPECT_EQ(second["name"].toString(), "Phone");
    EXPECT_EQ(second["subtitle"].toString(),
              QString::fromUtf8("Paired · select to forget this phone"));
    model.forgetPhone("p2");
    EXPECT_EQ(rig.commands(), QStringList{R"(companion.forget {"id":"p2"})"});
}

// The commands go straight into the remote input with two different sources, "remote" and "key".
// The label has to follow both, so it can't depend on where a command came from.
TEST(RemoteSettingsModelTest, TryItNamesTheLastCommandFromAnyInput) {
    RemoteRig rig;
    RemoteSettingsModel model(rig.core, rig.input, rig.companion, nullptr);
    EXPECT_EQ(model.lastCommandLabel(), "");
    QSignalSpy changed(&model, &RemoteSettingsModel::lastCommandLabelChanged);
    rig.input.run(input::RemoteCommand::select, "remote");
    EXPECT_EQ(model.lastCommandLabel(), "OK / Select");
    rig.input.run(input::RemoteCommand::volumeUp, "key");
    EXPECT_EQ(model.lastCommandLabel(), "Volume up");
    // One minute on the virtual clock, enough for a shorter timer on that clock to have cleared
    // the label.
    rig.clock.advanceMs(60'000);
    EXPECT_EQ(model.lastCommandLabel(), "Volume up") << "never cleared by time";
    // At least two, as the label changed twice; extra signals are not held against the model here.
    EXPECT_GE(changed.size(), 2);
}

} // namespace
} // namespace vt::settings
