// The focus rules over lists and grids, on real views: the arrows are the engine's, a
// delegate's control takes the focus, the view follows it, recycled and off-view delegates
// are never targets, and a control that goes away hands the focus to its neighbour.

#include "focusnav.h"
#include "qt_app.h"
#include "quick_focus.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace vt::input {
namespace {

// Two rows of 60 cards (the first recycles its delegates) in a page that scrolls, and a
// column of buttons whose middle one can hide or disable itself.
constexpr const char* scene = R"(
  import QtQuick
  Window {
    width: 800; height: 400
    Flickable {
      objectName: "page"; anchors.fill: parent; contentHeight: 1200
      property real keepInViewMargin: 10
      Column {
        Repeater {
          model: 2
          ListView {
            objectName: "row" + index
            width: 800; height: 120
            orientation: ListView.Horizontal
            property real keepInViewMargin: 40
            spacing: 20; reuseItems: index === 0; cacheBuffer: 300; focus: true
            model: 60
            delegate: FocusScope {
              required property int index
              readonly property int cardIndex: index
              width: 100; height: 120
              Rectangle { objectName: "card"; anchors.fill: parent; activeFocusOnTab: true
                          property int card: parent.cardIndex }
            }
          }
        }
        Item { width: 1; height: 600 }
        Item {
          width: 800; height: 40
          Rectangle { objectName: "b0"; activeFocusOnTab: true; width: 100; height: 40 }
          Rectangle { objectName: "b1"; activeFocusOnTab: true; x: 130; width: 100; height: 40 }
          Rectangle { objectName: "b2"; activeFocusOnTab: true; x: 300; width: 100; height: 40 }
        }
      }
    }
  })";

QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findItem(child, name)) return found;
    return nullptr;
}

struct Views {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QuickFocus> focus;

    Views() {
        qtApp();
        QQmlComponent component(&engine);
        component.setData(scene, QUrl::fromLocalFile("/focus-tests/views.qml"));
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        EXPECT_TRUE(window) << component.errorString().toStdString();
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        focus = std::make_unique<QuickFocus>(window.get());
    }
    QQuickItem* item(const QString& name) { return findItem(window->contentItem(), name); }
    QQuickItem* focused() { return window->activeFocusItem(); }
    int card() { return focused() ? focused()->property("card").toInt() : -1; }
    double offset(const char* view, const char* axis) {
        return item(view)->property(axis).toDouble();
    }
};

// A view the focus enters stops moving by keys; its delegate hands the focus to its control,
// and the rows follow the focus with their margins.
TEST(FocusViewsTest, AViewHandsItsFocusToTheCardAndFollowsIt) {
    Views v;
    QQuickItem* row = v.item("row0");
    row->forceActiveFocus(); // the view makes its first delegate current and focuses it
    ASSERT_TRUE(waitFor([&] { return v.card() == 0; }));
    EXPECT_EQ(v.focused()->objectName(), "card");
    EXPECT_FALSE(row->property("keyNavigationEnabled").toBool());

    // Ten moves right: the row scrolls so that the card shows 40 px clear of the edge.
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(v.focus->moveDirectional(Direction::right));
    EXPECT_EQ(v.card(), 10);
    const double cardRight = 10 * 120 + 100;
    EXPECT_DOUBLE_EQ(v.offset("row0", "contentX"), cardRight + 40 - 800);
    // Back to a card of the first screen: the row shows its start again.
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(v.focus->moveDirectional(Direction::left));
    EXPECT_EQ(v.card(), 2);
    EXPECT_DOUBLE_EQ(v.offset("row0", "contentX"), 0);
}

// Down goes to the card below that the other row shows, not to one it keeps off screen in
// its cache; and when the row shrinks under the focus, the focus goes to a card the row
// still shows, never stays on a recycled one, and Right finds no recycled card beside it.
TEST(FocusViewsTest, RecycledAndOffViewDelegatesAreNeverTargets) {
    Views v;
    QQuickItem* row0 = v.item("row0");
    QQuickItem* row1 = v.item("row1");
    row1->setProperty("contentX", 1200); // cards 10.. show; 7..9 sit in the cache, off view
    QCoreApplication::processEvents();
    row0->forceActiveFocus();
    ASSERT_TRUE(waitFor([&] { return v.card() == 0; }));
    for (int i = 1; i <= 5; ++i)
        ASSERT_TRUE(v.focus->moveDirectional(Direction::right));
    ASSERT_EQ(v.card(), 5);
    ASSERT_TRUE(v.focus->moveDirectional(Direction::down));
    EXPECT_EQ(FocusNav::delegateRoot(v.focused())->parentItem()->parentItem(), row1);
    EXPECT_EQ(v.card(), 15);

    ASSERT_TRUE(v.focus->moveDirectional(Direction::up));
    ASSERT_EQ(v.card(), 5);
    row0->setProperty("model", 4);
    ASSERT_TRUE(waitFor([&] {
        return v.card() >= 0 && v.card() <= 3 && FocusNav::candidate(v.focused()) &&
               FocusNav::delegateRoot(v.focused())->parentItem()->parentItem() == row0;
    })) << v.card();
    const bool moved = v.focus->moveDirectional(Direction::right);
    if (moved) EXPECT_NE(FocusNav::delegateRoot(v.focused())->parentItem()->parentItem(), row0);
    EXPECT_TRUE(FocusNav::candidate(v.focused()));
}

// A focused control that hides or disables itself hands the focus to the nearest control.
TEST(FocusViewsTest, AControlThatGoesAwayHandsTheFocusToItsNeighbour) {
    Views v;
    struct Case {
        const char* what;
        std::function<void(QQuickItem*)> goAway;
    };
    for (const Case& c : {Case{"hidden", [](QQuickItem* b) { b->setVisible(false); }},
                          Case{"disabled", [](QQuickItem* b) { b->setEnabled(false); }},
                          Case{"destroyed", [](QQuickItem* b) { b->deleteLater(); }}}) {
        SCOPED_TRACE(c.what);
        QQuickItem* b1 = v.item("b1");
        ASSERT_TRUE(b1);
        b1->forceActiveFocus();
        ASSERT_EQ(v.focused(), b1);
        // The page scrolled the button into view, 10 px clear of its bottom edge.
        EXPECT_DOUBLE_EQ(v.offset("page", "contentY"), 840 + 40 + 10 - 400);
        c.goAway(b1);
        ASSERT_TRUE(waitFor([&] { return v.focused() && v.focused()->objectName() == "b0"; }))
            << (v.focused() ? v.focused()->objectName().toStdString() : "none");
        if (QQuickItem* back = v.item("b1")) {
            back->setVisible(true);
            back->setEnabled(true);
        }
    }
}

// Escape from a text box: the nearest other control takes the focus, never nothing.
TEST(FocusViewsTest, LeavingATextBoxFocusesTheNearestControl) {
    qtApp();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
      import QtQuick
      Window {
        width: 400; height: 300
        FocusScope {
          anchors.fill: parent
          Rectangle { objectName: "far"; activeFocusOnTab: true; y: 200; width: 80; height: 40 }
          TextInput { objectName: "edit"; activeFocusOnTab: true; width: 200; height: 30 }
          Rectangle { objectName: "near"; activeFocusOnTab: true; y: 40; width: 80; height: 40 }
        }
      })",
                      QUrl::fromLocalFile("/focus-tests/text.qml"));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    ASSERT_TRUE(window);
    window->show();
    QuickFocus focus(window.get());
    QQuickItem* edit = findItem(window->contentItem(), "edit");
    edit->forceActiveFocus();
    focus.leaveTextBox();
    ASSERT_TRUE(window->activeFocusItem());
    EXPECT_EQ(window->activeFocusItem()->objectName(), "near");
}

} // namespace
} // namespace vt::input
