#pragma once
// The interface's one input router. Remote buttons and pad events from the core, keys, the
// host's application commands and media commands all become RemoteCommands and go through
// run(), which drops twins arriving from two sources, wakes the screensaver, offers the
// command to the screens that take commands themselves and otherwise performs the
// interface-wide action. It also keeps the core's device list, the notices and the
// in-use flags that hide the pointer and show the pad hints.

#include "input/input_env.h"
#include "input/input_tables.h"
#include "input/remote_command.h"

#include <QJSValue>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <array>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vt::input {

// A failure while a command runs, with the stack where it happened (a screen script's own).
class RunFailure : public std::runtime_error {
  public:
    RunFailure(const QString& message, QStringList stack)
        : std::runtime_error(message.toStdString()), stack_(std::move(stack)) {}
    const QStringList& stack() const { return stack_; }

  private:
    QStringList stack_;
};

struct KeyInput {
    int key = 0;
    bool down = true;    // false for a release
    bool repeat = false; // an auto-repeated press
    bool shift = false;
    bool typed = false; // the key carries a printable character
    QString text;       // what the key types, when it types
    int modifiers = 0;  // Qt::KeyboardModifiers
};

class RemoteInput : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool remoteInUse READ remoteInUse NOTIFY remoteInUseChanged)
    Q_PROPERTY(bool padInUse READ padInUse NOTIFY padInUseChanged)
    // The room at the window's bottom that the pad's hint bar takes while a pad is in use: a
    // view's visible part ends above it, so the bar never covers a control.
    Q_PROPERTY(double padHintRoom READ padHintRoom NOTIFY padInUseChanged)
    Q_PROPERTY(QString lastCommandLabel READ lastCommandLabel NOTIFY lastCommandLabelChanged)
    Q_PROPERTY(QVariantList devices READ devices NOTIFY devicesChanged)
    Q_PROPERTY(QString learningId READ learningId NOTIFY devicesChanged)
    Q_PROPERTY(bool noticeShown READ noticeShown NOTIFY noticeChanged)
    Q_PROPERTY(QString noticeTitle READ noticeTitle NOTIFY noticeChanged)
    Q_PROPERTY(QString noticeName READ noticeName NOTIFY noticeChanged)
    Q_PROPERTY(QStringList commandNames READ commandNames CONSTANT)

  public:
    using Handler = std::function<bool(RemoteCommand)>;
    using LinkOpener = std::function<void(const QString&)>;

    RemoteInput(InputClock& clock, CoreLink& core, ShellLink& shell, FocusLink& focus,
                QObject* parent = nullptr);

    // Subscribes to the core's input events once.
    void start();
    void setLinkOpener(LinkOpener opener) { openLink_ = std::move(opener); }

    // The entry for every command, whatever its source: "remote", "repeat", "key", "pad",
    // "appcommand" or "media".
    void run(RemoteCommand command, const QString& source);
    Q_INVOKABLE void runByName(const QString& name, const QString& source);
    // The work of run(); gives the outcome text.
    QString runCommand(RemoteCommand command, const QString& source);

    // Screen handlers, asked newest first; a handler returns true when it took the command.
    // Each gets an id for its removal when its screen ends.
    int addHandler(Handler handler);
    // From QML: fn(name) returns true when the screen took the command (name as on the wire,
    // "playPause"); an error thrown in fn fails the run and is logged with its stack.
    Q_INVOKABLE int addHandler(const QJSValue& fn);
    Q_INVOKABLE void removeHandler(int id);

    // The hardware-key pre-handler: true when the key goes no further.
    bool handleKey(const KeyInput& key);
    // A directional focus request that no control consumed (the arrow keys). A held arrow
    // moves one item a repeat: a repeat that comes while the last move waits for its frame
    // moves once that frame is drawn (one such move at most; a later one is dropped), and a
    // release drops it, so nothing moves after the key is let go.
    void directionalRequest(Direction direction);
    // The host's channel "app.vantrel/remote".
    void appCommand(const QString& method, const QVariant& argument);

    bool moveFocus(Direction direction);
    void movedFocus();
    bool movePending() const { return movePending_; }
    QString describeFocus() const;
    Q_INVOKABLE void log(const QString& line);

    // Devices and learning, for the remote settings pages.
    Q_INVOKABLE void startLearning(const QString& id);
    Q_INVOKABLE void stopLearning();
    void setAction(const QString& id, const QString& code, std::optional<RemoteCommand> command,
                   CoreLink::Reply done);
    Q_INVOKABLE void setRemote(const QString& id, const QVariant& remote);
    Q_INVOKABLE void forget(const QString& id);
    Q_INVOKABLE void reset(const QString& id);
    Q_INVOKABLE QString commandLabel(const QString& name) const;

    // Every hover movement of the mouse over the interface, in screen coordinates.
    Q_INVOKABLE void pointerMoved(QPointF position);
    // The pointer rests at `at` (screen coordinates; where it is at the start): until it moves
    // more than a few pixels from there, hovering counts for nothing. A key press rests it too,
    // where it was last seen.
    void restPointer(std::optional<QPointF> at);
    bool pointerResting() const { return pointerResting_; }

    // The pad hints for the route on top (its kind, a RouteKind value): a list of {glyph, text}.
    Q_INVOKABLE static QVariantList padHints(int routeKind, const QString& section);
    // The same for a route object (its type name and, for games, its section); empty over a
    // player, where the hints don't show.
    Q_INVOKABLE static QVariantList padHintsFor(QObject* route);

    bool remoteInUse() const { return remoteInUse_; }
    bool padInUse() const { return padInUse_; }
    double padHintRoom() const { return padInUse_ ? 72.0 : 0.0; }
    QString lastCommandLabel() const { return lastCommandLabel_; }
    QVariantList devices() const { return devices_; }
    QString learningId() const { return learningId_; }
    bool noticeShown() const { return noticeShown_; }
    QString noticeTitle() const { return noticeTitle_; }
    QString noticeName() const { return noticeName_; }
    QStringList commandNames() const { return vt::input::commandNames(); }

  signals:
    void remoteInUseChanged();
    void pointerRestingChanged();
    void padInUseChanged();
    void lastCommandLabelChanged();
    void devicesChanged();
    void noticeChanged();
    // A button reported while learning: {id, code, label, action}.
    void learned(const QVariantMap& button);

  private:
    // The label of the last command a remote, pad or key gave, for "Try it".
    void noteCommand(RemoteCommand command);
    struct LastRun {
        qint64 atUs = 0;
        QString source;
    };

    QString runDefault(RemoteCommand command);
    QString select();
    void openTab(const QString& tab);
    void switchTab(int delta);
    void jumpPage(Direction direction);
    void quickAction();
    bool leaveTextBox(const KeyInput& key, RemoteCommand arrow);
    bool enterOnTextBox(const KeyInput& key);
    void startRepeat(RemoteCommand command);
    void cancelRepeat();

    void onButton(const QJsonValue& value);
    void onPad(const QJsonValue& value);
    void onPadScroll(const QJsonValue& value);
    void onRemotes(const QJsonValue& value);
    void onLearn(const QJsonValue& value);
    void onUnmapped(const QJsonValue& value);
    void showNotice(const QString& title, const QString& name);
    void markRemoteInUse();
    void setPadInUse(bool on);
    void setRemoteInUse(bool on);

    InputClock& clock_;
    CoreLink& core_;
    ShellLink& shell_;
    FocusLink& focus_;
    LinkOpener openLink_;

    bool remoteInUse_ = false;
    bool padInUse_ = false;
    QString lastCommandLabel_;
    std::vector<std::pair<int, Handler>> handlers_;
    int nextHandlerId_ = 1;
    std::array<std::optional<LastRun>, remoteCommandCount> lastRun_;
    bool started_ = false;
    int repeatTimer_ = 0;
    bool movePending_ = false;
    bool arrowKeyRepeat_ = false;
    // The held arrow's repeat that waits for the last move's frame.
    std::optional<Direction> heldMove_;
    // The text box that took typed characters from a keyboard: Return there is the box's own.
    QPointer<QObject> typedIn_;

    QVariantList devices_;
    QString learningId_;
    bool noticeShown_ = false;
    QString noticeTitle_;
    QString noticeName_;
    int noticeTimer_ = 0;
    std::optional<qint64> lastUnmappedNoticeUs_;
    std::optional<QPointF> pointerAnchor_;
    // A pointer only hovers once it has moved: content that slides under a still pointer, or
    // a pointer left where it was while the keys drive, opens nothing.
    bool pointerResting_ = true;
    std::optional<QPointF> restAt_;
    std::optional<QPointF> pointerSeen_;
};

} // namespace vt::input
