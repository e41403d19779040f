#pragma once
// PinDialogModel: the four-digit PIN dialog. Digits come from its keypad or the keyboard; the
// fourth one submits at once through the command it was made for ("profiles.select" or
// "profiles.setPin", with the profile's id). While the core answers, presses are ignored; a
// failure shows the core's text and clears the digits, and the user may try again at once.
// The digits never leave this model except in that one command.

#include "features/settings/settings_seams.h"

#include <QJsonObject>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace vt::settings {

class PinDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
    Q_PROPERTY(int entered READ entered NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

  public:
    static constexpr int kLength = 4;
    static constexpr const char* kBackspace = "\u232B";

    explicit PinDialogModel(QObject* parent = nullptr);
    explicit PinDialogModel(CoreLink& core, QObject* parent = nullptr);

    QString title() const { return title_; }
    void setTitle(const QString& title);
    int entered() const { return int(digits_.size()); }
    QString error() const { return error_; }
    bool busy() const { return busy_; }

    // What the fourth digit sends: the command and its arguments, "pin" added.
    Q_INVOKABLE void submitTo(const QString& command, const QJsonObject& args);
    // A keypad label: a digit or "⌫".
    Q_INVOKABLE void press(const QString& label);
    // A key-down: a single decimal digit presses it, Backspace presses "⌫"; true when taken.
    Q_INVOKABLE bool onKey(int key, const QString& text);

  signals:
    void changed();
    // The command succeeded: the dialog closes.
    void accepted();

  private:
    void submit();

    CoreLink& core_;
    QString title_;
    QString command_;
    QJsonObject args_;
    QString digits_;
    QString error_;
    bool busy_ = false;
    Alive alive_ = makeAlive();
};

} // namespace vt::settings
