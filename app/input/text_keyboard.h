#pragma once
// The on-screen keyboard's model: it edits the text box it serves directly, as if the user
// had typed, so the box's own change handling runs at every key.

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace vt::input {

class TextKeyboard : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(TextKeyboardModel)
    Q_PROPERTY(QObject* box READ box WRITE setBox NOTIFY boxChanged)
    Q_PROPERTY(bool shift READ shift NOTIFY shiftChanged)
    Q_PROPERTY(QString display READ display NOTIFY displayChanged)
    Q_PROPERTY(QStringList rows READ rows CONSTANT)

  public:
    explicit TextKeyboard(QObject* parent = nullptr);

    QObject* box() const { return box_; }
    void setBox(QObject* box);
    bool shift() const { return shift_; }
    // The box's text, one "•" a character for a password box, a single space when empty.
    QString display() const;
    QStringList rows() const;

    // The label a character key shows: upper-cased while shift is on.
    Q_INVOKABLE QString keyLabel(const QString& character) const;
    Q_INVOKABLE void type(const QString& character);
    Q_INVOKABLE void space() { type(QStringLiteral(" ")); }
    // Text typed on a real keyboard, as it came: Shift of the on-screen keyboard left alone.
    Q_INVOKABLE void insert(const QString& typed) { set(text() + typed); }
    Q_INVOKABLE void deleteLast();
    Q_INVOKABLE void clear() { set(QString()); }
    Q_INVOKABLE void toggleShift();
    // Closes the keyboard, then submits the box's text once.
    Q_INVOKABLE void done();
    // Gives the focus back to the box when it is still on screen; called once the dialog closed.
    Q_INVOKABLE void restoreFocus();
    // A real keyboard while the dialog is open, before the focused key sees it: its characters
    // are typed as they come, Backspace deletes (it never closes the dialog), and Enter after
    // typing is Done; an Enter with nothing typed is left to the focused key (a remote's OK).
    Q_INVOKABLE bool onKey(int key, const QString& text, int modifiers);

  signals:
    void boxChanged();
    void shiftChanged();
    void displayChanged();
    void closeRequested();

  private:
    QString text() const;
    void set(const QString& text);
    bool attached() const;
    void setShift(bool on);

    QPointer<QObject> box_;
    bool shift_ = false;
    bool typed_ = false; // the last change came from a real keyboard
};

} // namespace vt::input
