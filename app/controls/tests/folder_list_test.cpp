// The folder picker's rows over a folder tree of the test's making, without QML: what is
// listed and how, the way in and back out (the focus on the folder just left), "Up one level",
// the start folder asked for, and the remote table that keeps every key but the moves and OK.
#include "controls/folder_list.h"
#include "testing/qt_app.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vt::controls {
namespace {

using input::RemoteCommand;

// Gives each test its own temporary folder tree and a list already opened at its root. The model
// tester watches the list throughout and aborts on an inconsistent model change; being declared
// after the list, it is destroyed before it.
class FolderListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        qtApp();
        ASSERT_TRUE(scratch.isValid());
        // Symlinks in the temporary path are resolved here, so the expected paths can be compared
        // as plain text.
        root = QDir(scratch.path()).canonicalPath();
        // mkpath() also makes the parents, so "Gamma/Deep/Deeper" yields three levels. The mixed
        // capitals make the sort order visible.
        for (const char* folder : {"Alpha/Inner", "beta", "Gamma/Deep/Deeper", ".hidden", "empty"})
            QDir().mkpath(root + "/" + folder);
        // An ordinary file beside the folders, there to be left out of the rows.
        QFile file(root + "/notes.txt");
        file.open(QIODevice::WriteOnly);
        list.setAcceptLabel("Use this folder");
        list.setStartFolder(root);
    }
    // The rows as "kind title", and the focused row's title.
    QStringList rows() const {
        QStringList out;
        for (int i = 0; i < list.rowCount(); ++i)
            out << list.data(list.index(i), FolderList::KindRole).toString() + " " +
                       list.data(list.index(i), FolderList::TitleRole).toString();
        return out;
    }
    QString focused() const {
        return list.data(list.index(list.focusRow()), FolderList::TitleRole).toString();
    }
    // Gives -1 when no folder row has the title. The "folder " prefix keeps the confirm and up
    // rows from matching.
    int row(const QString& title) const { return int(rows().indexOf("folder " + title)); }

    QTemporaryDir scratch;
    QString root;
    FolderList list;
    QAbstractItemModelTester tester{&list, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(FolderListTest, ListsTheFoldersByNameWithoutHiddenOnesOrFiles) {
    EXPECT_EQ(list.folder(), root);
    // The order ignores case: comparing by character code would put Gamma before beta. Neither
    // .hidden nor notes.txt appears.
    EXPECT_EQ(rows(), (QStringList{"use Use this folder", "up Up one level", "folder Alpha",
                                   "folder beta", "folder empty", "folder Gamma"}));
    EXPECT_EQ(focused(), "Alpha") << "the first folder takes the focus";
    EXPECT_EQ(list.data(list.index(0), FolderList::SubtitleRole).toString(), root);
    EXPECT_EQ(list.data(list.index(1), FolderList::PathRole).toString(),
              QFileInfo(root).absolutePath());
    EXPECT_EQ(list.note(), "");

    // With no subfolder, only the two fixed rows remain, the focus falls back to row 0 and the
    // note is filled.
    list.activate(row("empty"));
    EXPECT_EQ(rows(), (QStringList{"use Use this folder", "up Up one level"}));
    EXPECT_EQ(focused(), "Use this folder") << "nothing to enter: the confirm row has it";
    EXPECT_EQ(list.note(), "No folders in here.");

    // Only the first two rows are compared, as the rest depend on the machine. It must have a /bin
    // that sorts first among the visible folders of the root.
    list.setStartFolder("/");
    EXPECT_EQ(rows().mid(0, 2), (QStringList{"use Use this folder", "folder bin"}))
        << "the root has no way up";
}

// Goes two levels down and then back by the same steps, checking at each one that the focus lands
// on the folder just left rather than on the first.
TEST_F(FolderListTest, InAndBackOutWithTheFocusOnTheFolderLeft) {
    QSignalSpy left(&list, &FolderList::left);
    list.activate(row("Gamma"));
    list.activate(row("Deep"));
    EXPECT_EQ(list.folder(), root + "/Gamma/Deep");
    EXPECT_EQ(focused(), "Deeper");
    // What each Back should show, in order: from Deep to Gamma with Deep focused, then from Gamma
    // to the root with Gamma focused.
    const struct {
        QString folder;
        QString focus;
    } way[] = {{root + "/Gamma", "Deep"}, {root, "Gamma"}};
    for (const auto& step : way) {
        EXPECT_TRUE(list.back());
        EXPECT_EQ(list.folder(), step.folder);
        EXPECT_EQ(focused(), step.focus);
    }
    // Both steps back had somewhere to go, so left has not been emitted yet; only the third Back
    // emits it, and the folder stays the root.
    EXPECT_EQ(left.count(), 0);
    EXPECT_TRUE(list.back()) << "at the start Back leaves";
    EXPECT_EQ(left.count(), 1);
    EXPECT_EQ(list.folder(), root);
}

TEST_F(FolderListTest, UpOneLevelAndBackReturns) {
    QSignalSpy left(&list, &FolderList::left);
    // Row 1 is "Up one level", after the confirm row at 0.
    list.activate(1);
    EXPECT_EQ(list.folder(), QFileInfo(root).absolutePath());
    EXPECT_EQ(focused(), QFileInfo(root).fileName()) << "the folder come up from";
    // Going up counts as a step forward in the history, so Back goes down into the start folder
    // again instead of leaving.
    EXPECT_TRUE(list.back());
    EXPECT_EQ(list.folder(), root) << "Back goes back the way the user came";
    EXPECT_EQ(left.count(), 0);
}

TEST_F(FolderListTest, TheConfirmRowAnswersTheFolderShown) {
    QSignalSpy chosen(&list, &FolderList::chosen);
    list.activate(row("Alpha"));
    // Row 0 confirms the folder being shown, here Alpha, and not a focused subfolder such as
    // Inner.
    list.activate(0);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen[0][0].toUrl(), QUrl::fromLocalFile(root + "/Alpha"));
    list.setCurrentFolder(QUrl::fromLocalFile(root + "/missing"));
    EXPECT_EQ(list.folder(), root + "/Alpha") << "an address that isn't a folder goes nowhere";
    // A folder set from outside joins the history like one entered by hand, so Back from beta
    // returns to Alpha.
    list.setCurrentFolder(QUrl::fromLocalFile(root + "/beta"));
    EXPECT_EQ(list.folder(), root + "/beta");
    EXPECT_TRUE(list.back());
    EXPECT_EQ(list.folder(), root + "/Alpha");
}

// A path that exists opens in its cleaned form, and one that doesn't opens at its nearest existing
// parent. When that parent is only the root, the home folder opens instead, though "/" asked for
// by name is honoured.
TEST_F(FolderListTest, OpensInTheStartFolderAskedFor) {
    const struct {
        QString asked;
        QString opens;
    } cases[] = {
        {root + "/Gamma/Deep", root + "/Gamma/Deep"},
        {root + "/Gamma/gone/with/it", root + "/Gamma"}, // an unplugged drive: where it was
        {root + "/beta/../Alpha", root + "/Alpha"},
        {"", QDir::homePath()},
        {"/no-such-place/at-all", QDir::homePath()}, // nothing of it left but the root
        {"/", "/"},
    };
    // One list takes all six starts in turn, which sets up the check below: had the earlier starts
    // been kept as history, Back would return to one of them instead of emitting left.
    for (const auto& c : cases) {
        list.setStartFolder(c.asked);
        EXPECT_EQ(list.folder(), c.opens) << c.asked.toStdString();
        // The property reads back the folder really opened, not the text asked for.
        EXPECT_EQ(list.startFolder(), c.opens);
    }
    QSignalSpy left(&list, &FolderList::left);
    list.back();
    EXPECT_EQ(left.count(), 1) << "a new start has no way back";
}

TEST_F(FolderListTest, ItsRemoteTableKeepsEveryKeyButTheMovesAndOk) {
    QSignalSpy left(&list, &FolderList::left);
    list.activate(row("Alpha"));
    // true means the list used up the key. From Alpha, Back goes to the root, so left stays
    // silent.
    EXPECT_TRUE(list.remoteCommand(RemoteCommand::back));
    EXPECT_EQ(list.folder(), root);
    EXPECT_EQ(left.count(), 0);
    // false hands the key on, so the arrows and OK still move and press the focused row.
    for (RemoteCommand moves : {RemoteCommand::up, RemoteCommand::down, RemoteCommand::left,
                                RemoteCommand::right, RemoteCommand::select})
        EXPECT_FALSE(list.remoteCommand(moves)) << "the focus engine's";
    for (RemoteCommand kept :
         {RemoteCommand::home, RemoteCommand::search, RemoteCommand::menu, RemoteCommand::channelUp,
          RemoteCommand::settings, RemoteCommand::playPause})
        EXPECT_TRUE(list.remoteCommand(kept)) << "never the screen behind's";
    // The kept keys were swallowed without effect: the folder is the same and nothing left the
    // picker.
    EXPECT_EQ(list.folder(), root);
    EXPECT_EQ(left.count(), 0);
}

} // namespace
} // namespace vt::controls
