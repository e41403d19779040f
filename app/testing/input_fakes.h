#pragma once
// Test doubles for remote input's surroundings: virtual time with timers and frames, a
// scriptable core, and a shell and focus that record what they were asked.

#include "input/input_env.h"
#include "vantrel_names.h"

#include <QJsonArray>
#include <QMap>
#include <QStringList>
#include <deque>
#include <map>
#include <vector>

namespace vt::input::test {

class FakeClock final : public InputClock {
  public:
    qint64 nowUs() const override { return nowUs_; }
    // The due time counts from the virtual now, so a timer started inside a tick is measured from
    // that tick's own due time. Nothing fires here: even a 0 ms timer waits for the next
    // advanceMs().
    int startTimer(int ms, bool periodic, std::function<void()> tick) override {
        const int id = nextId_++;
        timers_[id] = Timer{nowUs_ + ms * 1000LL, ms, periodic, std::move(tick)};
        return id;
    }
    void cancelTimer(int id) override { timers_.erase(id); }
    void afterFrame(std::function<void()> fn) override { frameQueue_.push_back(std::move(fn)); }

    // Moves time on, firing due timers in order.
    void advanceMs(qint64 ms) {
        // Fixed before the loop, because nowUs_ moves with every timer fired.
        const qint64 end = nowUs_ + ms * 1000;
        // The search starts afresh after each tick, since a tick may start or cancel timers; one
        // it starts that falls due by end still fires in this call. With a periodic 100 ms timer,
        // advanceMs(250) ticks at 100 and 200, leaves the clock at 250 and the next tick due at
        // 300.
        while (true) {
            auto due = timers_.end();
            for (auto it = timers_.begin(); it != timers_.end(); ++it) {
                // The strict comparison lets the lower id, the timer started first, win when two
                // are due at the same moment.
                if (it->second.atUs <= end &&
                    (due == timers_.end() || it->second.atUs < due->second.atUs))
                    due = it;
            }
            if (due == timers_.end()) break;
            // The tick must read its own due time from nowUs(), not the end of the whole step.
            nowUs_ = due->second.atUs;
            // A copy, because the entry may be gone before the tick has finished: a one-shot is
            // erased below, and a periodic tick may cancel itself.
            auto tick = due->second.tick;
            if (due->second.periodic) {
                // Rescheduled before the tick runs, so that cancelling from inside the tick
                // sticks.
                due->second.atUs += due->second.ms * 1000LL;
            } else {
                timers_.erase(due);
            }
            tick();
        }
        nowUs_ = end;
    }
    // Draws one frame: runs everything that waited for it.
    void frame() {
        // Taken out first, so a callback that calls afterFrame() again waits for the next frame
        // instead of growing the list being walked.
        auto queue = std::move(frameQueue_);
        frameQueue_.clear();
        for (auto& fn : queue)
            fn();
    }
    bool framePending() const { return !frameQueue_.empty(); }
    // The timers started and not yet cancelled or fired (one-shot).
    std::size_t timersRunning() const { return timers_.size(); }

  private:
    struct Timer {
        qint64 atUs;
        int ms;
        bool periodic;
        std::function<void()> tick;
    };
    qint64 nowUs_ = 1'000'000'000;
    // Ids start at 1 and are not reused, so cancelling a timer that has already fired removes
    // nothing else.
    int nextId_ = 1;
    std::map<int, Timer> timers_;
    std::vector<std::function<void()>> frameQueue_;
};

class FakeCore final : public CoreLink {
  public:
    struct Sent {
        QString command;
        QJsonObject args;
    };

    void on(const QString& event, Handler handler) override {
        handlers_[event].push_back(std::move(handler));
    }
    // Undefined until the event has been emitted or the test has filled lastValues itself.
    QJsonValue last(const QString& event) const override {
        return lastValues.value(event, QJsonValue::Undefined);
    }
    void send(const QString& command, const QJsonObject& args) override {
        sent.push_back({command, args});
    }
    // A scripted reply arrives before call() returns, and serves every later call of that command
    // too. Without one, the callback waits in pending for answer().
    void call(const QString& command, const QJsonObject& args, Reply done) override {
        calls.push_back({command, args});
        auto scripted = replies.find(command);
        if (scripted != replies.end()) {
            done(scripted->second);
        } else {
            pending.push_back({command, std::move(done)});
        }
    }

    void emitEvent(const QString& event, const QJsonValue& value) {
        // Stored before the handlers run, so one that reads last() sees the new value.
        lastValues[event] = value;
        for (auto& handler : handlers_[event])
            handler(value);
    }
    QStringList logLines() const {
        QStringList lines;
        for (const auto& s : sent) {
            if (s.command == vt::names::cmd::remotes_log) lines << s.args.value("line").toString();
        }
        return lines;
    }
    // Counts answered and waiting calls alike; commands passed to send() are counted by
    // sentCount().
    int callsOf(const QString& command) const {
        int n = 0;
        for (const auto& c : calls)
            n += c.command == command;
        return n;
    }
    int sentCount(const QString& command) const {
        int n = 0;
        for (const auto& s : sent)
            n += s.command == command;
        return n;
    }
    // The latest call of that command, null when none came.
    const Sent* lastCall(const QString& command) const {
        // The pointer leads into calls, so it holds only until the next call is recorded.
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->command == command) return &*it;
        return nullptr;
    }
    // Answers the oldest waiting call of that command; false when none waits.
    bool answer(const QString& command, tl::expected<QJsonValue, QString> reply) {
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            if (it->first != command) continue;
            auto done = std::move(it->second);
            // Removed before the callback runs, because the reply may make a new call that adds to
            // pending.
            pending.erase(it);
            done(std::move(reply));
            return true;
        }
        return false;
    }

    QMap<QString, QJsonValue> lastValues;
    std::vector<Sent> sent;
    std::vector<Sent> calls;
    std::map<QString, tl::expected<QJsonValue, QString>> replies;
    std::deque<std::pair<QString, Reply>> pending;

  private:
    std::map<QString, std::vector<Handler>> handlers_;
};

class FakeShell final : public ShellLink {
  public:
    void goBack() override { actions << "goBack"; }
    // The answer is whatever the test put in focusLost; recovering doesn't clear it.
    bool recoverFocus() override {
        actions << "recoverFocus";
        return focusLost;
    }
    void closeAllPopups() override {
        actions << "closeAllPopups";
        popup = false;
    }
    bool focusTopMenu() override {
        actions << "focusTopMenu";
        topMenu = true;
        return true;
    }
    bool topMenuFocused() const override { return topMenu; }
    void toggleFullscreen() override { actions << "toggleFullscreen"; }
    bool canPop() const override { return popup; }
    bool navigatorMounted() const override { return true; }
    TopRoute topRoute() const override { return top; }
    QString tab() const override { return currentTab; }
    void resetTab(const QString& tab) override {
        actions << "reset:" + tab;
        currentTab = tab;
        top = {RouteKind::main, {}};
    }
    void interacted() override { ++interactions; }
    bool ambientShowing() const override { return ambient; }
    void dismissAmbient() override {
        actions << "dismissAmbient";
        ambient = false;
    }
    // Leaves no entry in actions, unlike dismissAmbient().
    bool ambientSwallows(int key) override { return swallowKey == key; }
    void openTextKeyboard(QObject* box) override { actions << "keyboard"; }

    QStringList actions;
    bool focusLost = false;
    bool topMenu = false;
    bool popup = false;
    bool ambient = false;
    int swallowKey = 0;
    int interactions = 0;
    TopRoute top{RouteKind::main, {}};
    QString currentTab = "home";
};

// A focus on a line of numbered controls: moves succeed while the target stays in range.
class FakeFocus final : public FocusLink {
  public:
    bool hasFocus() const override { return focused >= 0; }
    // Shifted by one so that 0 means no focus: control 0 has id 1, and focused = -1 gives 0.
    quintptr focusedId() const override { return quintptr(focused + 1); }
    // Down and right step forward, the other directions back. The attempt is recorded even when it
    // fails: with count 100, down from 98 reaches 99, and another down returns false and stays
    // there.
    bool moveDirectional(Direction direction) override {
        moves.push_back(direction);
        const int step = direction == Direction::down || direction == Direction::right ? 1 : -1;
        if (focused + step < 0 || focused + step >= count) return false;
        focused += step;
        return true;
    }
    // Counted even when activatable is false and the press is refused.
    bool activate() override {
        ++activations;
        return activatable;
    }
    bool secondaryActivate() override {
        ++secondary;
        return true;
    }
    TextBoxState focusedTextBox() const override { return textBox; }
    void leaveTextBox() override {
        textBox = {};
        ++leftTextBox;
    }
    bool scrollBy(Qt::Orientation axis, double pixels) override {
        scrolls.push_back({axis, pixels});
        return true;
    }
    // The key is recorded whether or not it is taken; a focused text box keeps typingTakes from
    // having effect.
    bool offerTypedKey(int key, const QString&, int) override {
        offeredKeys.push_back(key);
        return typingTakes && !textBox.box;
    }
    QString describe() const override {
        return focused < 0 ? "none" : "Control" + QString::number(focused);
    }

    // Index of the focused control, from 0; a negative value means nothing has the focus.
    int focused = 0;
    int count = 100;
    bool activatable = true;
    int activations = 0;
    int secondary = 0;
    int leftTextBox = 0;
    TextBoxState textBox;
    bool typingTakes = false; // a typing screen around the focus takes every key offered
    std::vector<int> offeredKeys;
    std::vector<Direction> moves;
    std::vector<std::pair<Qt::Orientation, double>> scrolls;
};

} // namespace vt::input::test
