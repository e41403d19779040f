// Back handling at the root and page focus keeping, on plain Qt Quick items in an offscreen
// window: each page is a focus scope shown only while its route is on top, as AppRoot does.
#include "features/details/details_route.h"
#include "features/streams/streams_route.h"
#include "shell/nav.h"
#include "shell/page_stack_model.h"
#include "shell/shell.h"

#include <QAbstractItemModelTester>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtGui/qtestsupport_gui.h>
#include <gtest/gtest.h>
#include <map>

namespace {

// Size and tab focus are set by hand because a bare QQuickItem is 0 by 0 and no tab stop. The
// parent owns the item, so a test deletes one itself only to play a control that went away.
QQuickItem* focusable(QQuickItem* parent, const char* name) {
    auto* item = new QQuickItem(parent);
    item->setObjectName(name);
    item->setSize({100, 40});
    item->setActiveFocusOnTab(true);
    return item;
}

// A focus scope keeps its own focused child while the active focus is elsewhere, which is what
// lets a covered page still have a control to come back to.
QQuickItem* scopeIn(QQuickItem* parent) {
    auto* scope = new QQuickItem(parent);
    scope->setFlag(QQuickItem::ItemIsFocusScope);
    return scope;
}

class ShellFocus : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Set before the application is made, since Qt picks its platform plugin in that
        // constructor. A platform already chosen in the environment is kept.
        qputenv("QT_QPA_PLATFORM",
                qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
        // QGuiApplication keeps references to argc and argv, so they are static like the
        // application itself.
        static int argc = 1;
        static char name[] = "app_shell_test";
        static char* argv[] = {name, nullptr};
        static auto* app = new QGuiApplication(argc, argv); // outlives every static
        (void)app;
    }

    void SetUp() override {
        window = std::make_unique<QQuickWindow>();
        window->resize(800, 600);
        window->show();
        window->requestActivate();
        // An item gets the active focus only in a window that has the focus, so without this wait
        // every check of focused() would depend on timing.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        root = scopeIn(window->contentItem());
        shell = std::make_unique<Shell>(nav);
        shell->setLog([this](const QString& line) { log << line; });
        // Connected after the shell is made: Qt calls direct slots in the order of connection, so
        // any slot the shell's constructor put on this signal runs before the pages are switched.
        QObject::connect(&nav, &Nav::changed, [this] { syncPages(); });
        addPage(nav.top());
        // The main screen: the menu's tab buttons and the profile button, then the tab content.
        QQuickItem* main = pages[nav.top()->seq()];
        for (int tab : {AppTab::home, AppTab::library})
            shell->registerMenuNode(tab, menu[tab] = focusable(main, "menu"));
        // The settings tab has no menu button of its own here; its node is the profile button.
        shell->registerMenuNode(AppTab::settings,
                                menu[AppTab::settings] = focusable(main, "profile"));
        homeRow = focusable(main, "home row");
        shell->setRootNode(root);
        root->forceActiveFocus();
    }

    // The route must already be on top of the navigation. The push has by then run syncPages()
    // once without this page, which hid all the others; the second call here shows the new one and
    // gives it the focus.
    void addPage(AppRoute* route) {
        QQuickItem* scope = scopeIn(root);
        pages[route->seq()] = scope;
        shell->registerPage(route->seq(), scope);
        syncPages();
    }
    // What the root's bindings do: only the top page is visible, enabled and focused in its scope.
    void syncPages() {
        // Pages of popped routes stay in the map and are merely hidden, as their seq no longer
        // matches the top.
        for (auto [seq, page] : pages) {
            const bool top = seq == nav.top()->seq();
            page->setVisible(top);
            page->setEnabled(top);
            page->setFocus(top);
        }
    }
    // The id must differ from that of the page on top: Nav skips a push of the same identity, and
    // addPage() would then register a page for a route that is not on the stack.
    AppRoute* push(const QString& id) {
        AppRoute* route = nav.route(RouteKind::details, {{"type", "movie"}, {"id", id}});
        nav.push(route);
        addPage(route);
        return route;
    }
    QQuickItem* focused() const { return window->activeFocusItem(); }
    // Counts a tick as 100 ms and adds half of one, so the check falls between two ticks: 3 gives
    // 350 ms, after the third and before the fourth.
    void waitTicks(int ticks) { QTest::qWait(ticks * 100 + 50); }

    // Declared before the window and the shell, so it is destroyed after both.
    Nav nav{[] { return QString(); }};
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* root = nullptr;
    std::unique_ptr<Shell> shell;
    std::map<qint64, QQuickItem*> pages;
    std::map<int, QQuickItem*> menu;
    QQuickItem* homeRow = nullptr;
    QStringList log;
};

TEST_F(ShellFocus, BackAtHomeGoesToTheMenuOnceThenStays) {
    homeRow->forceActiveFocus();
    QSignalSpy visits(shell.get(), &Shell::menuVisitsChanged);
    shell->goBack();
    EXPECT_EQ(focused(), menu[AppTab::home]);
    EXPECT_EQ(shell->menuVisits(), 1);
    EXPECT_TRUE(shell->topMenuFocused());
    shell->goBack();
    EXPECT_EQ(shell->menuVisits(), 1) << "the menu had the focus already";
    EXPECT_EQ(nav.tab(), AppTab::home);
}

TEST_F(ShellFocus, BackOnAnotherTabGoesToItsButtonThenToHome) {
    nav.setTab(AppTab::library);
    homeRow->forceActiveFocus();
    shell->goBack();
    EXPECT_EQ(focused(), menu[AppTab::library]);
    shell->goBack();
    EXPECT_EQ(nav.tab(), AppTab::home);
    // The focus may follow the tab change in a queued step, so the event loop runs before the
    // check; the first back above needs no such wait.
    QTest::qWait(20);
    EXPECT_EQ(focused(), menu[AppTab::home]);
}

// The button is chosen by the current tab, but only while the main route is on top.
TEST_F(ShellFocus, SettingsTabFocusesTheProfileButtonAndCoveredMainRefuses) {
    nav.setTab(AppTab::settings);
    EXPECT_TRUE(shell->focusTopMenu());
    EXPECT_EQ(focused(), menu[AppTab::settings]);
    push("tt1");
    EXPECT_FALSE(shell->focusTopMenu()) << "a details page is on top";
}

TEST_F(ShellFocus, InterceptorsAndPopupsComeBeforePopping) {
    push("tt1");
    int asked = 0;
    // Returning true takes the back and stops the pop. This one does so on its first call only;
    // asked stays 1 at the end because it is removed before the second back.
    int id = shell->addBackInterceptor([&] { return ++asked == 1; });
    shell->goBack();
    EXPECT_EQ(nav.stack().size(), 2) << "the interceptor took the first back";
    QObject popup;
    shell->addPopup(&popup);
    EXPECT_TRUE(shell->popupOpen());
    shell->removePopup(&popup);
    shell->removeBackInterceptor(id);
    shell->goBack();
    EXPECT_EQ(nav.stack().size(), 1);
    EXPECT_EQ(asked, 1);
}

TEST_F(ShellFocus, CoveredPageGetsItsFocusBack) {
    push("tt1");
    QQuickItem* details = pages[nav.top()->seq()];
    QQuickItem* buttons[] = {focusable(details, "b1"), focusable(details, "b2"),
                             focusable(details, "b3")};
    buttons[2]->forceActiveFocus();
    // "streams" is just another id: push() makes a details route from it, so the stack is main,
    // tt1, streams and index 1 is the covered page.
    push("streams");
    EXPECT_EQ(shell->pageFocus().remembered(nav.stack()[1]->seq()), buttons[2]);
    nav.pop();
    waitTicks(1);
    EXPECT_EQ(focused(), buttons[2]);
    EXPECT_EQ(pages[nav.top()->seq()], details) << "the same page, not a rebuilt one";
}

TEST_F(ShellFocus, PageWithoutItsControlFallsBackToTheFirstAfterFiveTicks) {
    push("tt1");
    QQuickItem* details = pages[nav.top()->seq()];
    QQuickItem* first = focusable(details, "first");
    QQuickItem* gone = focusable(details, "gone");
    gone->forceActiveFocus();
    push("streams");
    delete gone; // the list was rebuilt while covered
    nav.pop();
    // The two waits bracket the fallback: nothing at 350 ms, the first control by about 700 ms,
    // with five ticks being 500 ms.
    waitTicks(3);
    EXPECT_NE(focused(), first);
    waitTicks(3);
    EXPECT_EQ(focused(), first);
}

TEST_F(ShellFocus, PopupDuringRestoreStopsItAndForgetsTheNode) {
    push("tt1");
    QQuickItem* details = pages[nav.top()->seq()];
    QQuickItem* button = focusable(details, "b");
    button->forceActiveFocus();
    push("streams");
    QObject popup;
    // Open before the pop, so the page is uncovered beneath a popup. Two ticks later the restore
    // has ended and the remembered control is dropped too.
    shell->addPopup(&popup);
    nav.pop();
    waitTicks(2);
    EXPECT_FALSE(shell->pageFocus().restoring());
    EXPECT_EQ(shell->pageFocus().remembered(nav.top()->seq()), nullptr);
}

// Nothing here runs the event loop after the pop, so no restore tick moves the focus between the
// steps, and the two recoveries come well within 2 s of each other.
TEST_F(ShellFocus, RecoverFocus) {
    push("tt1");
    QQuickItem* details = pages[nav.top()->seq()];
    QQuickItem* a = focusable(details, "a");
    QQuickItem* b = focusable(details, "b");
    b->forceActiveFocus();
    push("streams");
    nav.pop(); // b is remembered while its restore runs
    EXPECT_FALSE(shell->recoverFocus()) << "the focus is fine where it is";

    b->setFocus(false); // the page scope itself holds the focus, on no control
    ASSERT_EQ(focused(), details);
    EXPECT_TRUE(shell->recoverFocus());
    EXPECT_EQ(focused(), b) << "the remembered control first";
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.back(), "  recover: from {the page itself} to QQuickItem {page}");

    b->setFocus(false);
    EXPECT_TRUE(shell->recoverFocus());
    EXPECT_EQ(focused(), a) << "within 2 s the same control is skipped for the next candidate";
}

// The details page has no controls, hence 0 nodes. The four controls of the covered main page must
// not be offered instead.
TEST_F(ShellFocus, RecoverOnAnEmptyPageLogsNoCandidate) {
    push("tt1");
    root->forceActiveFocus();
    EXPECT_FALSE(shell->recoverFocus());
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.back().startsWith("  recover: no candidate (1); page has 0 nodes"))
        << log.back().toStdString();
}

TEST(PageStack, PushAndPopKeepTheRowsBelow) {
    Nav nav{[] { return QString(); }};
    PageStackModel model(nav, nullptr);
    QAbstractItemModelTester tester(&model);
    // A reset would make a view rebuild all its delegates, and the pages below would lose their
    // state, so changes must arrive as row inserts and removals.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    nav.push(nav.route(RouteKind::details, {{"type", "movie"}, {"id", "tt1"}}));
    nav.push(nav.route(RouteKind::details, {{"type", "movie"}, {"id", "tt2"}}));
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.data(model.index(0, 0), PageStackModel::KindRole).toInt(),
              int(RouteKind::main));
    nav.pop();
    EXPECT_EQ(model.rowCount(), 2);
    ASSERT_EQ(removed.size(), 1);
    // Argument 1 of rowsRemoved is the first row removed: with main at 0 and tt1 at 1, the popped
    // tt2 was row 2.
    EXPECT_EQ(removed[0][1].toInt(), 2);
    EXPECT_EQ(resets.size(), 0);
}

// The player in the corner keeps its row, and so its screen, while pages come and go over it.
TEST(PageStack, ThePlayerInTheCornerKeepsItsRow) {
    Nav nav{[] { return QString(); }};
    PageStackModel model(nav, nullptr);
    QAbstractItemModelTester tester(&model);
    // Row order is the stack from the bottom up, then the player in the corner.
    auto seqs = [&] {
        QList<qint64> out;
        for (int i = 0; i < model.rowCount(); ++i)
            out << model.data(model.index(i, 0), PageStackModel::SeqRole).toLongLong();
        return out;
    };
    AppRoute* details = nav.route(RouteKind::details, {{"type", "movie"}, {"id", "tt1"}});
    nav.push(details);
    nav.push(new StreamsRoute(MetaPreview(), "a"));
    AppRoute* player = nav.player({{"ok", true}, {"url", "http://x"}}, {{"id", "tt1"}}, "tt1");
    nav.push(player);
    const qint64 main = nav.stack().front()->seq();
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    // Four rows become three: the streams route leaves the stack with the player, while the
    // player's row only changes from top of the stack to corner.
    nav.enterPip(static_cast<PlayerRoute*>(player));
    EXPECT_EQ(seqs(), (QList<qint64>{main, details->seq(), player->seq()}))
        << "the source list goes, the player stays after the stack";
    ASSERT_EQ(removed.size(), 1);

    AppRoute* other = nav.route(RouteKind::details, {{"type", "movie"}, {"id", "tt9"}});
    // The new page is inserted before the player's row, not appended after it.
    nav.push(other);
    EXPECT_EQ(seqs(), (QList<qint64>{main, details->seq(), other->seq(), player->seq()}));
    nav.pop();
    // Back on the stack the player is again the last row, so this removes nothing and the count
    // stays at two: the source list and the popped page.
    nav.exitPip();
    EXPECT_EQ(seqs(), (QList<qint64>{main, details->seq(), player->seq()}));
    EXPECT_EQ(removed.size(), 2) << "only the page that was popped";
    nav.enterPip(static_cast<PlayerRoute*>(player));
    // Only closing the corner drops the player's row; entering it again just before did not.
    nav.closePip();
    EXPECT_EQ(seqs(), (QList<qint64>{main, details->seq()}));
    EXPECT_EQ(resets.size(), 0);
}

} // namespace
