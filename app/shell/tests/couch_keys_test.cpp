// A screen's couch keys without QML: Back and the remote commands reach the handler only
// while it is enabled and its item shows, a handler passes Back on by not accepting it, the
// remote commands go to the target's own table, and both leave with their item.
#include "input/remote_table.h"
#include "shell/couch_keys.h"
#include "testing/qt_app.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace vt::shell {
namespace {

using input::RemoteCommand;

// The handlers as the shell and remote input keep them, asked newest first.
class FakeLink final : public CouchKeysLink {
  public:
    // Both kinds of handler draw their ids from the one rising counter, so a higher id in either
    // map means a later handler.
    int addBack(std::function<bool()> handler) override {
        back.emplace(next, std::move(handler));
        return next++;
    }
    void removeBack(int id) override { back.erase(id); }
    int addRemote(std::function<bool(RemoteCommand)> handler) override {
        remote.emplace(next, std::move(handler));
        return next++;
    }
    void removeRemote(int id) override { remote.erase(id); }

    // The map is sorted by id, so walking it backwards asks the newest first; the first true ends
    // the walk.
    bool goBack() {
        for (auto it = back.rbegin(); it != back.rend(); ++it)
            if (it->second()) return true;
        return false;
    }
    bool run(RemoteCommand command) {
        for (auto it = remote.rbegin(); it != remote.rend(); ++it)
            if (it->second(command)) return true;
        return false;
    }

    std::map<int, std::function<bool()>> back;
    std::map<int, std::function<bool(RemoteCommand)>> remote;
    int next = 1;
};

// A model with its remote table: Menu opens its menu, Search declines unless searching.
class Model : public QObject, public input::RemoteTable {
    Q_OBJECT
    Q_INTERFACES(vt::input::RemoteTable)
  public:
    bool remoteCommand(RemoteCommand command) override;
    bool openMenu() { return log += "menu ", true; }
    // The name is logged before the answer is given, so the log shows that the row was reached
    // even when it declines.
    bool search() { return log += "search ", searching; }

    QString log;
    bool searching = false;
};

// One row for each command the model takes. A command without a row, such as playPause, comes back
// false and leaves the log as it was.
constexpr input::RemoteBinding<Model> kModelRemote[] = {
    {RemoteCommand::menu, &Model::openMenu},
    {RemoteCommand::search, &Model::search},
};

bool Model::remoteCommand(RemoteCommand command) {
    return input::dispatch<Model>(*this, kModelRemote, command);
}

// An item with its keys. The item is declared first because the keys are built from it. Nothing
// here deletes the item: a parent does, or the test itself when there is none.
struct Screen {
    explicit Screen(FakeLink& link, QQuickItem* parent = nullptr)
        : item(new QQuickItem(parent)), keys(new CouchKeys(item, link)) {}
    QQuickItem* item;
    CouchKeys* keys;
};

class CouchKeysTest : public ::testing::Test {
  protected:
    // The application object has to exist before a test makes its first item.
    void SetUp() override { qtApp(); }
    // A member, so it outlives the items made in a test's body, whose keys take their handlers out
    // of it as they go.
    FakeLink link;
};

// Two handlers share one page, and each case changes what the newer one or the page allows. The
// order in asked shows who was reached, the result whether anyone took the press.
TEST_F(CouchKeysTest, BackReachesTheNewestHandlerThatShowsAndIsEnabled) {
    QQuickItem page;
    Screen older(link, &page), newer(link, &page);
    QStringList asked;
    bool newerTakes = true;
    // The older handler never calls setAccepted(), and the second case still expects the press to
    // be taken: handling it counts as accepting unless the handler says otherwise.
    QObject::connect(older.keys->back(), &CouchBack::activated, [&] { asked << "older"; });
    QObject::connect(newer.keys->back(), &CouchBack::activated, [&] {
        asked << "newer";
        newer.keys->back()->setAccepted(newerTakes);
    });
    const struct {
        const char* what;
        bool newerShows, newerEnabled, pageShows, newerTakes;
        bool taken;
        QStringList asked;
    } cases[] = {
        {"the newest takes it", true, true, true, true, true, {"newer"}},
        {"one not accepting passes it on", true, true, true, false, true, {"newer", "older"}},
        {"a hidden item is not asked", false, true, true, true, true, {"older"}},
        {"nor a disabled handler", true, false, true, true, true, {"older"}},
        {"nor anything on a hidden page", true, true, false, true, false, {}},
    };
    for (const auto& c : cases) {
        asked.clear();
        // Each round sets all four conditions, so no case inherits a hidden item or a disabled
        // handler from the one before.
        newer.item->setVisible(c.newerShows);
        newer.keys->back()->setEnabled(c.newerEnabled);
        // Hiding the page hides its children too, though their own settings stay on. In the last
        // case neither handler is asked and goBack() is false.
        page.setVisible(c.pageShows);
        newerTakes = c.newerTakes;
        EXPECT_EQ(link.goBack(), c.taken) << c.what;
        EXPECT_EQ(asked, c.asked) << c.what;
    }
}

TEST_F(CouchKeysTest, BackWithoutAHandlerOrKeysNeverUsedTakesNothing) {
    Screen unused(link);
    EXPECT_TRUE(link.back.empty()) << "keys QML never named join nothing";
    Screen quiet(link);
    // Asking for the back part is what joins the link: the count goes from 0 to 1, while the
    // unused screen still adds nothing.
    quiet.keys->back();
    EXPECT_EQ(link.back.size(), 1u);
    EXPECT_FALSE(link.goBack()) << "a Back part with no handler lets Back go on";
    delete quiet.item;
    // These items have no parent, so the test deletes them; the last check needs both gone.
    delete unused.item;
    EXPECT_TRUE(link.back.empty()) << "the handler leaves with its item";
}

TEST_F(CouchKeysTest, RemoteCommandsGoToTheTargetsTable) {
    Model model;
    Screen screen(link);
    CouchRemote* remote = screen.keys->remote();
    // The remote part has joined the link by now, but without a target it declines.
    EXPECT_FALSE(link.run(RemoteCommand::menu)) << "no target yet";
    remote->setTarget(&model);
    EXPECT_TRUE(link.run(RemoteCommand::menu));
    EXPECT_FALSE(link.run(RemoteCommand::search)) << "a row that declines";
    model.searching = true;
    EXPECT_TRUE(link.run(RemoteCommand::search));
    EXPECT_FALSE(link.run(RemoteCommand::playPause)) << "no row";
    // Three entries for four commands since the target was set: menu, the search that declined and
    // the one that was taken. playPause reached no row.
    EXPECT_EQ(model.log, "menu search search ");

    screen.item->setVisible(false);
    EXPECT_FALSE(link.run(RemoteCommand::menu)) << "hidden";
    screen.item->setVisible(true);
    remote->setEnabled(false);
    EXPECT_FALSE(link.run(RemoteCommand::menu)) << "disabled";
    remote->setEnabled(true);

    QObject plain;
    remote->setTarget(&plain);
    EXPECT_FALSE(link.run(RemoteCommand::menu)) << "a target without a table takes nothing";
    // The same log as before shows that the hidden, disabled and tableless attempts never got as
    // far as the model.
    EXPECT_EQ(model.log, "menu search search ");
    delete screen.item;
    EXPECT_TRUE(link.remote.empty());
}

// The model is destroyed while it is still the target. The remote part must then read a null
// target and decline the command without touching the freed object.
TEST_F(CouchKeysTest, ATargetThatGoesTakesNothing) {
    auto model = std::make_unique<Model>();
    Screen screen(link);
    screen.keys->remote()->setTarget(model.get());
    model.reset();
    EXPECT_EQ(screen.keys->remote()->target(), nullptr);
    EXPECT_FALSE(link.run(RemoteCommand::menu));
    delete screen.item;
}

} // namespace
} // namespace vt::shell

#include "couch_keys_test.moc"
