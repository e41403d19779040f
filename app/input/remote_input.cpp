/*
 * Turns events from the core, the keyboard and the host into commands and focus moves. Named
 * commands meet in run(), which guards against failures and logs, then in runCommand(), which
 * drops doubled presses, wakes the screensaver, asks the screens' handlers and falls back to a
 * default. Keyboard arrows go another way, through leaveTextBox() and directionalRequest()
 * straight to moveFocus(). Both ways share movePending_, set by a move and cleared after the next
 * frame, which keeps held buttons from moving faster than frames appear. start() must be called
 * before core events arrive here.
 */
#include "input/remote_input.h"
#include "vantrel_names.h"

#include <QJsonObject>
#include <boost/stacktrace.hpp>
#include <exception>
#include <utility>

namespace vt::input {
namespace {

// The route as the log has always named it: "PlayerRoute", "PcStoresRoute".
QString routeLogName(RouteKind::Kind kind) {
    QString name = RouteKind::name(kind);
    if (!name.isEmpty()) name[0] = name[0].toUpper();
    return name + QStringLiteral("Route");
}

// One physical press can arrive both as a remote event and as a key; two sources within 400 ms
// count as one press.
constexpr qint64 twinWindowUs = 400'000;
constexpr int repeatDelayMs = 450;
constexpr int repeatIntervalMs = 110;
// Leaves time for moves made after a frame to finish before the log describes where the focus
// went.
constexpr int logDelayMs = 120;

// Anything that is not up, down or left becomes right, so callers pass just the four directions.
Direction directionOf(RemoteCommand command) {
    switch (command) {
    case RemoteCommand::up:
        return Direction::up;
    case RemoteCommand::down:
        return Direction::down;
    case RemoteCommand::left:
        return Direction::left;
    default:
        return Direction::right;
    }
}

// Presses from other sources, such as "key", "pad" and "repeat", leave no log line.
bool logged(const QString& source) {
    return source == "remote" || source == "appcommand";
}

// The frames that caught a failure that carries no stack of its own.
QStringList stackHere() {
    QStringList lines;
    // Skips this function's own frame and takes four at most. A frame without a symbol is written
    // as its address.
    for (const auto& frame : boost::stacktrace::stacktrace(1, 4)) {
        const std::string name = frame.name();
        lines << (name.empty() ? QString::asprintf("0x%llx", reinterpret_cast<unsigned long long>(
                                                                 frame.address()))
                               : QString::fromStdString(name));
    }
    return lines;
}

QString failedLine(const QString& head, const QString& error, const QStringList& stack) {
    return head + " FAILED: " + error + " @ " + stack.mid(0, 4).join(" | ");
}

} // namespace

// The four services are held by reference and have to outlive this object.
RemoteInput::RemoteInput(InputClock& clock, CoreLink& core, ShellLink& shell, FocusLink& focus,
                         QObject* parent)
    : QObject(parent), clock_(clock), core_(core), shell_(shell), focus_(focus) {}

void RemoteInput::start() {
    // A second registration would make every event act twice.
    if (started_) return;
    started_ = true;
    core_.on(names::event::remotes, [this](const QJsonValue& v) { onRemotes(v); });
    core_.on(names::event::remoteButton, [this](const QJsonValue& v) { onButton(v); });
    core_.on(names::event::remoteActivity, [this](const QJsonValue&) { markRemoteInUse(); });
    core_.on(names::event::remoteLearn, [this](const QJsonValue& v) { onLearn(v); });
    core_.on(names::event::remoteConnected, [this](const QJsonValue& v) {
        showNotice("Remote connected", v.toObject().value("name").toString());
    });
    core_.on(names::event::padConnected, [this](const QJsonValue& v) {
        showNotice("Controller connected", v.toObject().value("name").toString());
    });
    core_.on(names::event::remoteUnmapped, [this](const QJsonValue& v) { onUnmapped(v); });
    core_.on(names::event::pad, [this](const QJsonValue& v) { onPad(v); });
    core_.on(names::event::padScroll, [this](const QJsonValue& v) { onPadScroll(v); });
    // The device list may have arrived before the subscription, so the last one is replayed;
    // undefined means there has been none.
    const QJsonValue remotes = core_.last(names::event::remotes);
    if (!remotes.isUndefined()) onRemotes(remotes);
}

void RemoteInput::runByName(const QString& name, const QString& source) {
    if (auto command = commandByName(name)) run(*command, source);
}

// Failures end here: a handler's RunFailure is reported with the stack it carries, any other
// standard exception with the frames of this place.
void RemoteInput::run(RemoteCommand command, const QString& source) {
    const bool toLog = logged(source);
    // Has to be read before the command runs, since the command may move the focus.
    const QString before = toLog ? describeFocus() : QString();
    const QString head = commandName(command) + " (" + source + ")";
    QString outcome;
    // A failing screen handler must not take the program down from inside a key event: the
    // other sources' failures are warned about instead of logged.
    auto fail = [&](const QString& line) {
        if (toLog) {
            log(line);
        } else {
            qWarning("input: %s", qPrintable(line));
        }
    };
    try {
        outcome = runCommand(command, source);
    } catch (const RunFailure& failure) {
        fail(failedLine(head, QString::fromUtf8(failure.what()), failure.stack()));
        return;
    } catch (const std::exception& error) {
        fail(failedLine(head, QString::fromUtf8(error.what()), stackHere()));
        return;
    }
    if (!toLog) return;
    // The route, tab and new focus are read when the timer fires, while the outcome and old focus
    // are copies from now.
    clock_.startTimer(logDelayMs, false, [this, head, outcome, before] {
        const TopRoute top = shell_.topRoute();
        log(head + ": " + outcome + "; focus " + before + " -> " + describeFocus() + " on " +
            routeLogName(top.kind) + "/" + shell_.tab());
    });
}

void RemoteInput::noteCommand(RemoteCommand command) {
    const QString label = vt::input::commandLabel(command);
    // Pressing the same command again sends no signal.
    if (label == lastCommandLabel_) return;
    lastCommandLabel_ = label;
    emit lastCommandLabelChanged();
}

// The order matters: doubles are dropped before they can wake anything, and the press that wakes
// the screensaver stops there, so it does not also act on the page behind. Handlers come before
// the default, which lets a screen give a command its own meaning.
QString RemoteInput::runCommand(RemoteCommand command, const QString& source) {
    const qint64 now = clock_.nowUs();
    auto& slot = lastRun_[static_cast<std::size_t>(command)];
    const std::optional<LastRun> previous = slot;
    // Stored even for a press that is then dropped, so the next one is compared with the latest
    // arrival.
    slot = LastRun{now, source};
    // "remote" at 0 followed by "key" at 150'000 µs is dropped; two "remote" presses at the same
    // distance both run, since one source does not double itself. Repeats are exempt on both
    // sides, or holding a button would swallow presses from elsewhere.
    if (source != "repeat" && previous && previous->source != source &&
        previous->source != "repeat" && now - previous->atUs < twinWindowUs) {
        return "dropped as a twin";
    }
    if (command == RemoteCommand::none) return "none";
    noteCommand(command);
    shell_.interacted();
    if (shell_.ambientShowing()) {
        shell_.dismissAmbient();
        return "woke the screensaver";
    }
    // A copy: a handler may add or remove handlers while it runs.
    const auto handlers = handlers_;
    // The handler added last is asked first, and the first to return true ends the walk.
    for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) {
        if (it->second(command)) return "taken by a screen handler";
    }
    return runDefault(command);
}

QString RemoteInput::runDefault(RemoteCommand command) {
    using C = RemoteCommand;
    switch (command) {
    case C::back:
        shell_.goBack();
        break;
    case C::home:
        shell_.closeAllPopups();
        shell_.resetTab("home");
        // Put off until after the frame, so that it applies to the tab just reset.
        clock_.afterFrame([this] { shell_.focusTopMenu(); });
        break;
    case C::search:
        openTab("search");
        break;
    case C::library:
    case C::favorites:
        openTab("library");
        break;
    case C::calendar:
    case C::guide:
        openTab("calendar");
        break;
    case C::settings:
        openTab("settings");
        break;
    case C::fullscreen:
        shell_.toggleFullscreen();
        break;
    case C::select:
        return select();
    case C::up:
    case C::down:
    case C::left:
    case C::right:
        return moveFocus(directionOf(command)) ? "moved" : "nowhere to move";
    // Commands such as playPause or volumeUp have no default and act through handlers; unhandled,
    // they still report "done".
    default:
        break;
    }
    return "done";
}

QString RemoteInput::select() {
    // A press that finds the focus lost only brings it back, so nothing is activated that the user
    // could not see as focused.
    if (shell_.recoverFocus()) return "recovered focus";
    const TextBoxState box = focus_.focusedTextBox();
    // A text box gets the on-screen keyboard instead of an activation, provided there is a
    // navigator to show it.
    if (box.box && shell_.navigatorMounted()) {
        shell_.openTextKeyboard(box.box);
        return "on-screen keyboard";
    }
    return focus_.activate() ? "activated" : "nothing to activate";
}

void RemoteInput::openTab(const QString& tab) {
    shell_.closeAllPopups();
    // Asked before the reset, which may take the focus away from the menu. Someone browsing the
    // top menu stays in it.
    const bool hadTopMenu = shell_.topMenuFocused();
    shell_.resetTab(tab);
    if (hadTopMenu) clock_.afterFrame([this] { shell_.focusTopMenu(); });
}

void RemoteInput::switchTab(int delta) {
    // The tabs belong to the main route; on another one a change would happen out of sight.
    if (shell_.topRoute().kind != RouteKind::main) return;
    const bool hadTopMenu = shell_.topMenuFocused();
    shell_.resetTab(tabAfter(shell_.tab(), delta));
    clock_.afterFrame([this, hadTopMenu] {
        if (hadTopMenu) {
            shell_.focusTopMenu();
        } else {
            // With the focus in the page rather than the menu, the tab change may leave it on a
            // hidden page, so it is put back.
            shell_.recoverFocus();
        }
    });
}

// A jump is up to four single steps made at once. It ends early when a step fails, when the
// focused control stays the same although a screen's action reported a move, or on reaching the
// top menu.
void RemoteInput::jumpPage(Direction direction) {
    for (int i = 0; i < 4; ++i) {
        const quintptr before = focus_.focusedId();
        if (!moveFocus(direction) || focus_.focusedId() == before || shell_.topMenuFocused())
            return;
    }
}

void RemoteInput::quickAction() {
    if (shell_.recoverFocus()) return;
    focus_.secondaryActivate();
}

int RemoteInput::addHandler(Handler handler) {
    // Numbers are not reused, so a late removal cannot hit a newer handler.
    const int id = nextHandlerId_++;
    handlers_.emplace_back(id, std::move(handler));
    return id;
}

// The script function gets the command's name and answers by truthiness: returning nothing counts
// as false and lets the next handler try.
int RemoteInput::addHandler(const QJSValue& fn) {
    return addHandler([fn](RemoteCommand command) mutable {
        if (!fn.isCallable()) return false;
        const QJSValue taken = fn.call({QJSValue(commandName(command))});
        // A script error comes back as a value, not as an exception. It is rethrown with the
        // script's own stack so that run() can report where it happened.
        if (taken.isError()) {
            throw RunFailure(taken.property("message").toString(),
                             taken.property("stack").toString().split('\n', Qt::SkipEmptyParts));
        }
        return taken.toBool();
    });
}

void RemoteInput::removeHandler(int id) {
    // An id that is already gone removes nothing.
    std::erase_if(handlers_, [id](const auto& entry) { return entry.first == id; });
}

bool RemoteInput::moveFocus(Direction direction) {
    // Putting a lost focus back uses up the press and counts as a move.
    if (shell_.recoverFocus()) return true;
    if (!focus_.hasFocus()) return false;
    // Marked before the attempt, so that even a move that leads nowhere holds repeats back until
    // the next frame.
    movedFocus();
    if (focus_.moveDirectional(direction)) return true;
    // Up from the topmost control leads into the top menu, but not from an open popup, which would
    // lose the focus to the page behind it.
    if (direction == Direction::up && !shell_.canPop()) return shell_.focusTopMenu();
    return false;
}

void RemoteInput::movedFocus() {
    if (movePending_) return;
    movePending_ = true;
    clock_.afterFrame([this] {
        // Cleared before the held move is replayed; otherwise directionalRequest() would see a
        // pending move and hold it again. The exchange empties the slot, so a held move is made
        // once.
        movePending_ = false;
        if (const auto held = std::exchange(heldMove_, std::nullopt)) directionalRequest(*held);
    });
}

QString RemoteInput::describeFocus() const {
    return focus_.describe();
}

void RemoteInput::log(const QString& line) {
    core_.send(names::cmd::remotes_log, {{"line", line}});
}

QString RemoteInput::commandLabel(const QString& name) const {
    const auto command = commandByName(name);
    return command ? vt::input::commandLabel(*command) : QString();
}

void RemoteInput::appCommand(const QString& method, const QVariant& argument) {
    // Calls without a text argument are ignored, as are methods other than the two below.
    if (argument.typeId() != QMetaType::QString) return;
    const QString text = argument.toString();
    if (method == "open") {
        if (openLink_) openLink_(text);
    } else if (method == "command") {
        if (auto command = commandByName(text)) run(*command, "appcommand");
    }
}

// ---- the remote's buttons and the pad --------------------------------------------------

void RemoteInput::onButton(const QJsonValue& value) {
    const QJsonObject event = value.toObject();
    const auto command = commandByName(event.value("action").toString());
    if (!command) return;
    // A release of any known command stops the repeat, whichever button started it. An event
    // without "down" reads as a release.
    if (event.value("down").toBool(false) != true) {
        cancelRepeat();
        return;
    }
    markRemoteInUse();
    setPadInUse(false);
    run(*command, "remote");
    if (isDirection(*command)) startRepeat(*command);
}

// Holding a direction runs it at 0 ms from onButton(), then at 450, 560, 670 and so on. The steady
// timer's number replaces the first one's, so cancelRepeat() stops whichever is active.
void RemoteInput::startRepeat(RemoteCommand command) {
    cancelRepeat();
    repeatTimer_ = clock_.startTimer(repeatDelayMs, false, [this, command] {
        repeatTimer_ = clock_.startTimer(repeatIntervalMs, true, [this, command] {
            // A tick that comes before the last move's frame is skipped, not queued, so the focus
            // stops soon after the button is released.
            if (!movePending_) run(command, "repeat");
        });
        // The steady timer is already running here, so a cancel from inside this run reaches it.
        if (!movePending_) run(command, "repeat");
    });
}

void RemoteInput::cancelRepeat() {
    if (repeatTimer_ != 0) clock_.cancelTimer(repeatTimer_);
    repeatTimer_ = 0;
}

void RemoteInput::onPad(const QJsonValue& value) {
    const QJsonObject event = value.toObject();
    if (event.value("down").toBool(false) != true) return;
    const QString button = event.value("button").toString();
    markRemoteInUse();
    setPadInUse(true);
    // The pad's repeats come from the core, so there is no timer here, just the same limit of
    // waiting for the frame. A fresh press passes.
    if (event.value("repeat").toBool(false) && movePending_) return;
    const TopRoute top = shell_.topRoute();
    // Filled by position: the order must follow PadContext's fields.
    const PadContext context{top.kind == RouteKind::player, shell_.canPop(),
                             top.kind == RouteKind::main, shell_.topMenuFocused()};
    const PadAction action = padAction(button, context);
    switch (action.kind) {
    case PadAction::run:
        run(action.command, "pad");
        break;
    case PadAction::quickAction:
        quickAction();
        break;
    case PadAction::switchTab:
        switchTab(action.delta);
        break;
    case PadAction::jumpPage:
        jumpPage(directionOf(action.command));
        break;
    case PadAction::moveDown:
        moveFocus(Direction::down);
        break;
    case PadAction::focusTopMenu:
        shell_.focusTopMenu();
        break;
    case PadAction::nothing:
        break;
    }
}

void RemoteInput::onPadScroll(const QJsonValue& value) {
    if (!focus_.hasFocus()) return;
    setPadInUse(true);
    const QJsonObject event = value.toObject();
    const double dy = event.value("dy").toDouble(0);
    const double dx = event.value("dx").toDouble(0);
    constexpr double stepPx = 34;
    // Squaring with the sign kept gives fine control near the centre: 0.5 scrolls 8.5 pixels, 1
    // scrolls 34 and -1 scrolls -34.
    if (dy != 0) focus_.scrollBy(Qt::Vertical, dy * std::abs(dy) * stepPx);
    if (dx != 0) focus_.scrollBy(Qt::Horizontal, dx * std::abs(dx) * stepPx);
}

// ---- the keyboard --------------------------------------------------------------------

bool RemoteInput::handleKey(const KeyInput& key) {
    // Until the pointer has been seen, the earlier resting place is kept.
    if (key.down) restPointer(pointerSeen_ ? pointerSeen_ : restAt_);
    if (key.key == Qt::Key_F11) {
        // Repeats and the release are taken without acting, or holding the key would flip the
        // window back and forth.
        if (key.down && !key.repeat) shell_.toggleFullscreen();
        return true;
    }
    if (const auto arrow = directionForArrow(key.key)) {
        // directionalRequest() gets just a direction, so it learns from here whether the arrow is
        // being held.
        arrowKeyRepeat_ = key.repeat;
        // A move still waiting for its frame would otherwise go one step further after the key is
        // let go.
        if (!key.down) heldMove_.reset();
        // The arrows reach the focus engine without running as commands; the last command's
        // label (the Remotes page's "Try it") names them all the same.
        if (key.down) noteCommand(*arrow);
        return leaveTextBox(key, *arrow);
    }
    // Remembers the box that received typing, or none, for enterOnTextBox() to compare with.
    if (key.typed && key.down) typedIn_ = focus_.focusedTextBox().box;
    // A typing screen takes its keys before the focused control and before Backspace means
    // Back: a space is typed rather than pressing the key, Backspace deletes while there is
    // something to delete.
    if (key.down && !shell_.ambientShowing() &&
        focus_.offerTypedKey(key.key, key.text, key.modifiers))
        return true;
    if (key.key == Qt::Key_Return || key.key == Qt::Key_Enter) return enterOnTextBox(key);
    std::optional<RemoteCommand> command = commandForKey(key.key);
    // Some remotes send BackSpace for Back; inside a text box it deletes.
    if (!command && key.key == Qt::Key_Backspace && !focus_.focusedTextBox().box)
        command = RemoteCommand::back;
    if (!command && key.key == Qt::Key_Escape) {
        // Escape inside a text box only takes the focus out of the box; a second one goes back.
        if (key.down && focus_.focusedTextBox().box) {
            if (!key.repeat) focus_.leaveTextBox();
            return true;
        }
        command = RemoteCommand::back;
    }
    if (!command) return false;
    // Table keys act once per press; their repeats and releases are still taken.
    if (!key.down || key.repeat) return true;
    if (!shell_.ambientShowing() && !shell_.ambientSwallows(key.key)) {
        run(*command, "key");
    } else {
        // The press is recorded though it did not run: if the same press also arrives from the
        // remote within 400 ms, runCommand() drops it as a twin.
        lastRun_[static_cast<std::size_t>(*command)] = LastRun{clock_.nowUs(), "key"};
    }
    return true;
}

// A remote whose OK sends Enter: on a text box nobody typed into, Enter opens the on-screen
// keyboard as Select does. After typing on a keyboard, Enter stays the box's own (it submits).
bool RemoteInput::enterOnTextBox(const KeyInput& key) {
    const TextBoxState box = focus_.focusedTextBox();
    // In a multi-line box Enter starts a new line, so it is left to the box.
    if (!box.box || box.multiLine || box.box == typedIn_.data() || !shell_.navigatorMounted())
        return false;
    if (key.down && !key.repeat) run(RemoteCommand::select, "key");
    return true;
}

bool RemoteInput::leaveTextBox(const KeyInput& key, RemoteCommand arrow) {
    // With Shift held an arrow extends the selection, which stays the box's business.
    if (!key.down || key.shift) return false;
    const TextBoxState box = focus_.focusedTextBox();
    if (!box.box || box.multiLine) return false;
    // A negative position says nothing about the cursor, so the box counts as being at both ends
    // and the arrow leaves it.
    const bool invalid = box.selectionStart < 0 || box.selectionEnd < 0;
    const bool collapsed = box.selectionStart == box.selectionEnd;
    const bool atStart = invalid || (collapsed && box.selectionStart == 0);
    // In a text of length 5, Right leaves with the cursor at 5 but not at 3, and not while text is
    // selected. An empty box is left on either side, as 0 is both start and end.
    const bool atEnd = invalid || (collapsed && box.selectionStart >= box.length);
    const bool leaves = arrow == RemoteCommand::up || arrow == RemoteCommand::down ||
                        (arrow == RemoteCommand::left && atStart) ||
                        (arrow == RemoteCommand::right && atEnd);
    if (!leaves) return false;
    // The key is taken even when the move is skipped, so a held arrow does not reach the box in
    // between.
    if (!(key.repeat && movePending_)) moveFocus(directionOf(arrow));
    return true;
}

void RemoteInput::directionalRequest(Direction direction) {
    // Arrows inside a text box are settled by leaveTextBox().
    if (focus_.focusedTextBox().box) return;
    if (arrowKeyRepeat_ && movePending_) {
        // The first direction held within a frame is kept and later ones are dropped. Fresh
        // presses do not wait and move at once.
        if (!heldMove_) heldMove_ = direction;
        return;
    }
    moveFocus(direction);
}

} // namespace vt::input
