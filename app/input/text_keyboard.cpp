/*
 * Edits a text box through its properties on behalf of an on-screen keyboard. Keys from the screen
 * and from a real keyboard both end in set(), which writes text and cursor, calls the box's
 * textEdited when it has one and announces the new display. The box is reached by property and
 * signal names, so it need not be of one particular type, and it is held weakly, so it may be
 * destroyed first. typed_ remembers whether the last edit was a real key, which decides what Enter
 * does.
 */
#include "input/text_keyboard.h"
#include "input/typed_key.h"

#include <QMetaMethod>
#include <QQuickItem>

namespace vt::input {
namespace {

bool hasSignal(QObject* object, const char* signature) {
    return object->metaObject()->indexOfSignal(signature) >= 0;
}

} // namespace

TextKeyboard::TextKeyboard(QObject* parent) : QObject(parent) {}

void TextKeyboard::setBox(QObject* box) {
    if (box_ == box) return;
    // Without this the former box would go on raising displayChanged.
    if (box_) disconnect(box_, nullptr, this, nullptr);
    box_ = box;
    if (box_ && hasSignal(box_, "textChanged()"))
        connect(box_, SIGNAL(textChanged()), this, SIGNAL(displayChanged()));
    emit boxChanged();
    emit displayChanged();
}

QStringList TextKeyboard::rows() const {
    return {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm", ".-_@/:?&=#"};
}

bool TextKeyboard::attached() const {
    auto* item = qobject_cast<QQuickItem*>(box_.data());
    // An item taken out of its window counts as gone, while an object that is no item needs only
    // to exist.
    return box_ && (!item || item->window());
}

QString TextKeyboard::text() const {
    return box_ ? box_->property("text").toString() : QString();
}

QString TextKeyboard::display() const {
    const QString current = text();
    if (current.isEmpty()) return QStringLiteral(" ");
    // TextInput.Normal is 0; every other echo mode hides the text.
    if (box_ && box_->property("echoMode").toInt() != 0) {
        return QString(current.toUcs4().size(), QChar(0x2022));
    }
    return current;
}

QString TextKeyboard::keyLabel(const QString& character) const {
    return shift_ ? character.toUpper() : character;
}

void TextKeyboard::setShift(bool on) {
    if (shift_ == on) return;
    shift_ = on;
    emit shiftChanged();
}

void TextKeyboard::toggleShift() {
    setShift(!shift_);
}

void TextKeyboard::type(const QString& character) {
    const bool wasShifted = shift_;
    set(text() + (wasShifted ? character.toUpper() : character));
    if (wasShifted) setShift(false);
}

void TextKeyboard::deleteLast() {
    QString current = text();
    if (current.isEmpty()) {
        set(QString());
        return;
    }
    // A character outside the Basic Multilingual Plane is two UTF-16 units.
    const int cut = current.size() >= 2 && current.back().isLowSurrogate() &&
                            current.at(current.size() - 2).isHighSurrogate()
                        ? 2
                        : 1;
    current.chop(cut);
    set(current);
}

void TextKeyboard::set(const QString& value) {
    if (!attached()) return;
    typed_ = false; // a real keyboard's key marks it again
    // Text goes first: the cursor position is checked against the text the box holds, so the new
    // end would be out of range while a shorter text is still there.
    box_->setProperty("text", value);
    box_->setProperty("cursorPosition", value.size());
    // Tell the box it was edited by the user, as typing would.
    if (hasSignal(box_, "textEdited()")) QMetaObject::invokeMethod(box_, "textEdited");
    emit displayChanged();
}

void TextKeyboard::done() {
    // Target and text are taken before closing, since a listener may destroy or change the box; if
    // it is destroyed, the weak pointer reads null and nothing is submitted.
    QPointer<QObject> target = attached() ? box_ : nullptr;
    const QString value = text();
    emit closeRequested();
    if (!target) return;
    // One or the other, never both, so a box with submit and accepted is not submitted twice from
    // here.
    if (target->metaObject()->indexOfMethod("submit(QString)") >= 0) {
        QMetaObject::invokeMethod(target, "submit", Q_ARG(QString, value));
    } else if (hasSignal(target, "accepted()")) {
        QMetaObject::invokeMethod(target, "accepted");
    }
}

bool TextKeyboard::onKey(int key, const QString& text, int modifiers) {
    if (shortcutHeld(modifiers)) return false;
    if (key == Qt::Key_Backspace) {
        deleteLast();
        // Set after the edit, because set() clears it.
        typed_ = true;
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (!typed_) return false;
        done();
        return true;
    }
    if (!typedCharacter(text)) return false;
    insert(text);
    typed_ = true;
    return true;
}

void TextKeyboard::restoreFocus() {
    auto* item = qobject_cast<QQuickItem*>(box_.data());
    if (item && item->window()) item->forceActiveFocus(Qt::OtherFocusReason);
}

} // namespace vt::input
