// The on-screen keyboard against real text boxes in a window.

#include "input/text_keyboard.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

namespace vt::input {
namespace {

// A window with a one-line box (counting its edits and submits) and a button beside it.
struct Fixture {
    // Declared before the window so that it is destroyed after it: the window's QML objects need
    // their engine to the end.
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* box = nullptr;
    QQuickItem* other = nullptr;

    explicit Fixture(const char* echo = "TextInput.Normal") {
        QQmlComponent component(&engine);
        component.setData(QByteArray(R"(
      import QtQuick
      Window {
        width: 400; height: 200
        TextInput { objectName: "box"; width: 200; height: 30; echoMode: )") +
                              echo + R"(
          property int edits: 0; property int submits: 0; property string submitted
          onTextEdited: edits++
          onAccepted: { submits++; submitted = text } }
        Item { objectName: "other"; x: 250; width: 50; height: 30; activeFocusOnTab: true }
      })",
                          QUrl::fromLocalFile("/input-tests/keyboard.qml"));
        // create() hands its root object to the caller, so the fixture owns the window; box and
        // other are its descendants and go with it.
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        EXPECT_TRUE(window) << component.errorString().toStdString();
        box = window->findChild<QQuickItem*>("box");
        other = window->findChild<QQuickItem*>("other");
    }
};

TEST(TextKeyboardTest, ShiftIsOneShotAndSpaceUsesItUp) {
    Fixture f;
    TextKeyboard keyboard;
    keyboard.setBox(f.box);
    EXPECT_EQ(keyboard.display(), " ");
    // Shift is on for the first a, which gives "A" and turns it off, so b stays small. The second
    // shift is spent on the space, which has no upper case, so the last a is small too: "Ab a".
    keyboard.toggleShift();
    EXPECT_EQ(keyboard.keyLabel("q"), "Q");
    EXPECT_EQ(keyboard.keyLabel("7"), "7");
    keyboard.type("a");
    keyboard.type("b");
    keyboard.toggleShift();
    keyboard.space();
    keyboard.type("a");
    EXPECT_EQ(f.box->property("text").toString(), "Ab a");
    EXPECT_EQ(f.box->property("cursorPosition").toInt(), 4);
    EXPECT_EQ(f.box->property("edits").toInt(), 4); // every key is a user edit
    EXPECT_FALSE(keyboard.shift());
}

TEST(TextKeyboardTest, DeleteRemovesAWholeAstralCharacterAndClearEmpties) {
    Fixture f;
    TextKeyboard keyboard;
    keyboard.setBox(f.box);
    // The emoji is two UTF-16 units, so the text holds three; the first delete must take two of
    // them to leave "x".
    f.box->setProperty("text", QString::fromUtf8("x😀"));
    keyboard.deleteLast();
    EXPECT_EQ(f.box->property("text").toString(), "x");
    keyboard.deleteLast();
    // One delete more than there are characters: empty text must stay empty.
    keyboard.deleteLast();
    EXPECT_EQ(f.box->property("text").toString(), "");
    f.box->setProperty("text", "abc");
    keyboard.clear();
    EXPECT_EQ(f.box->property("text").toString(), "");
}

TEST(TextKeyboardTest, PasswordBoxShowsOneDotPerCharacter) {
    Fixture f("TextInput.Password");
    TextKeyboard keyboard;
    keyboard.setBox(f.box);
    // Four UTF-16 units but three characters, so three dots.
    f.box->setProperty("text", QString::fromUtf8("p😀w"));
    EXPECT_EQ(keyboard.display(), QString::fromUtf8("•••"));
}

TEST(TextKeyboardTest, DoneClosesThenSubmitsOnceAndFocusReturnsToTheBox) {
    Fixture f;
    TextKeyboard keyboard;
    keyboard.setBox(f.box);
    // -1 would survive if closeRequested never came, so the 0 checked below proves both that the
    // signal fired and that it came before the submit.
    int submitsAtClose = -1;
    QObject::connect(&keyboard, &TextKeyboard::closeRequested,
                     [&] { submitsAtClose = f.box->property("submits").toInt(); });
    keyboard.type("h");
    keyboard.type("i");
    // Takes the focus off the box, so that the last check sees restoreFocus bring it back.
    f.other->forceActiveFocus();
    keyboard.done();
    EXPECT_EQ(submitsAtClose, 0);
    EXPECT_EQ(f.box->property("submits").toInt(), 1);
    EXPECT_EQ(f.box->property("submitted").toString(), "hi");
    keyboard.restoreFocus();
    EXPECT_TRUE(f.box->hasActiveFocus());
}

TEST(TextKeyboardTest, GoneBoxChangesNothingAndDoneOnlyCloses) {
    TextKeyboard keyboard;
    QSignalSpy closed(&keyboard, &TextKeyboard::closeRequested);
    {
        // The fixture ends with this block and takes the box along while the keyboard still refers
        // to it; the calls after the block meet a null box.
        Fixture f;
        keyboard.setBox(f.box);
        keyboard.type("a");
    }
    keyboard.type("b");
    keyboard.deleteLast();
    keyboard.done();
    keyboard.restoreFocus();
    EXPECT_EQ(closed.size(), 1);
    EXPECT_EQ(keyboard.display(), " ");
}

} // namespace
} // namespace vt::input
