// Directional moves, text boxes and scrolling over a real Qt Quick scene.

#include "focus/quick_focus.h"
#include "testing/quick_items.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>
#include <memory>

namespace vt::input {
namespace {

// Two rows of three tiles in a list that scrolls, and a hidden tile that never takes focus.
constexpr const char* scene = R"(
  import QtQuick
  Window {
    width: 600; height: 300
    Flickable {
      objectName: "list"; width: 600; height: 300; contentHeight: 2000
      Repeater {
        model: 6
        Rectangle { objectName: "t" + index; activeFocusOnTab: true
          x: (index % 3) * 200 + 10; y: Math.floor(index / 3) * 900 + 10; width: 180; height: 100
          property int hits: 0; function activate() { hits++ } }
      }
      Rectangle { objectName: "hidden"; visible: false; activeFocusOnTab: true; x: 10; y: 150; width: 180; height: 50 }
      TextInput { objectName: "edit"; activeFocusOnTab: true; x: 10; y: 1500; width: 180; height: 30; text: "hello" }
    }
  })";

struct Fixture {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QuickFocus> focus;

    Fixture() {
        QQmlComponent component(&engine);
        component.setData(scene, QUrl::fromLocalFile("/input-tests/focus.qml"));
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        EXPECT_TRUE(window) << component.status() << " " << component.errorString().toStdString();
        window->show();
        focus = std::make_unique<QuickFocus>(window.get());
    }
    QQuickItem* item(const QString& name) { return findItem(window->contentItem(), name); }
    QString focusedName() {
        return window->activeFocusItem() ? window->activeFocusItem()->objectName() : QString();
    }
};

TEST(QuickFocusTest, MovesToTheNearestFocusableItemInTheDirection) {
    Fixture f;
    EXPECT_FALSE(f.focus->hasFocus());
    f.item("t1")->forceActiveFocus();
    struct Step {
        Direction direction;
        const char* expected;
    };
    for (const Step& s :
         {Step{Direction::right, "t2"}, Step{Direction::down, "t5"}, Step{Direction::left, "t4"},
          Step{Direction::left, "t3"}, Step{Direction::up, "t0"}}) {
        EXPECT_TRUE(f.focus->moveDirectional(s.direction));
        EXPECT_EQ(f.focusedName(), s.expected);
    }
    EXPECT_FALSE(f.focus->moveDirectional(Direction::up));
    EXPECT_FALSE(f.focus->moveDirectional(Direction::left));
    EXPECT_EQ(f.focusedName(), "t0");
}

// The log names where the focus is by the shell's places, never by coordinates.
TEST(QuickFocusTest, ActivatesAndDescribesTheFocusedItemByItsPlace) {
    Fixture f;
    EXPECT_EQ(f.focus->describe(), "none");
    f.window->contentItem()->forceActiveFocus();
    EXPECT_EQ(f.focus->describe(), "RootItem (detached)");
    f.focus->setPlace([](QQuickItem* node) {
        return node->objectName() == "t0" ? QStringLiteral("page") : QStringLiteral("covered page");
    });
    f.item("t0")->forceActiveFocus();
    EXPECT_TRUE(f.focus->activate());
    EXPECT_EQ(f.item("t0")->property("hits").toInt(), 1);
    EXPECT_FALSE(f.focus->secondaryActivate());
    EXPECT_EQ(f.focus->describe(), "Rectangle in ? {page} [Item<Flickable<RootItem]");
    f.item("t1")->setActiveFocusOnTab(false);
    f.item("t1")->forceActiveFocus();
    EXPECT_EQ(f.focus->describe(),
              "Rectangle in ? {covered page} (unfocusable) [Item<Flickable<RootItem]");
}

TEST(QuickFocusTest, ReportsTheTextBoxCaretAndScrollsTheListAroundTheFocus) {
    Fixture f;
    QQuickItem* edit = f.item("edit");
    edit->forceActiveFocus();
    edit->setProperty("cursorPosition", 5);
    const TextBoxState box = f.focus->focusedTextBox();
    EXPECT_EQ(box.box, edit);
    EXPECT_FALSE(box.multiLine);
    EXPECT_EQ(box.selectionStart, 5);
    EXPECT_EQ(box.length, 5);

    QQuickItem* list = f.item("list");
    list->setProperty("contentY", 0); // the list followed the focus to the box
    EXPECT_TRUE(f.focus->scrollBy(Qt::Vertical, 8.5));
    EXPECT_DOUBLE_EQ(list->property("contentY").toDouble(), 8.5);
    EXPECT_TRUE(f.focus->scrollBy(Qt::Vertical, -34));
    EXPECT_DOUBLE_EQ(list->property("contentY").toDouble(), 0); // clamped to the start
    EXPECT_FALSE(f.focus->scrollBy(Qt::Horizontal, 10));        // it doesn't scroll sideways
}

// Down on the last control brings what lies below it into view, press by press, the control
// whole in view as long as it can be; at the end it answers that nothing moved. Up never
// scrolls in its place.
TEST(QuickFocusTest, DownOnTheLastControlScrollsTheRestIntoView) {
    Fixture f;
    QQuickItem* list = f.item("list");
    QQuickItem* edit = f.item("edit");
    edit->forceActiveFocus(); // the follower shows it, 24 px above the list's bottom
    const double end = 2000 - 300;
    ASSERT_LT(list->property("contentY").toDouble(), end);
    double before = list->property("contentY").toDouble();
    bool wholeAfterFirst = false;
    int presses = 0;
    while (f.focus->moveDirectional(Direction::down)) {
        const double now = list->property("contentY").toDouble();
        ASSERT_GT(now, before) << "press " << presses;
        if (presses++ == 0) {
            const double top = edit->mapToItem(list, QPointF(0, 0)).y();
            wholeAfterFirst = top >= 0 && top + edit->height() <= 300;
        }
        before = now;
        ASSERT_LT(presses, 10);
    }
    EXPECT_TRUE(wholeAfterFirst);
    EXPECT_DOUBLE_EQ(list->property("contentY").toDouble(), end);
    EXPECT_EQ(f.focusedName(), "edit");

    f.item("t0")->forceActiveFocus();
    list->setProperty("contentY", 200);
    EXPECT_FALSE(f.focus->moveDirectional(Direction::up));
    EXPECT_DOUBLE_EQ(list->property("contentY").toDouble(), 200);
}

} // namespace
} // namespace vt::input
