// The focus follower's rules on a real scene: the page follows the focus, a control that goes
// away hands the focus to its neighbour, and leaving a text box lands on a control. The views'
// own rules (recycled and off-view delegates, held keys) are driven by key presses in the
// screens' Qt Quick tests.

#include "focus/focusnav.h"
#include "focus/quick_focus.h"
#include "testing/qt_app.h"
#include "testing/quick_items.h"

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
    int card() {
        const QVariant card = focused() ? focused()->property("card") : QVariant();
        return card.isValid() ? card.toInt() : -1;
    }
    double offset(const char* view, const char* axis) {
        return item(view)->property(axis).toDouble();
    }
};

// A focused control that hides or disables itself hands the focus to the nearest control.
TEST(FocusViewsTest, AControlThatGoesAwayHandsTheFocusToItsNeighbour) {
    Views v;
    struct Case {
        const char* what;
        std::function<void(QQuickItem*)> goAway;
    };
    for (const Case& c : {Case{"hidden", [](QQuickItem* b) { b->setVisible(false); }},
                          Case{"disabled", [](QQuickItem* b) { b->setEnabled(false); }},
                          Case{"destroyed", [](QQuickItem* b) { delete b; }}}) {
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
