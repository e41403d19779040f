#pragma once
// The two seams every part of the interface is handed: the core as a link (events, last
// values, commands) and the clock (monotonic time, timers, frames). The program's own are
// made once by the shell's root; tests pass fakes (app/testing/input_fakes.h).

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <functional>
#include <tl/expected.hpp>

namespace vt::bridge {

class InputClock {
  public:
    virtual ~InputClock() = default;
    // Monotonic time in microseconds.
    virtual qint64 nowUs() const = 0;
    // A one-shot or periodic timer; the id is never 0.
    virtual int startTimer(int ms, bool periodic, std::function<void()> tick) = 0;
    virtual void cancelTimer(int id) = 0;
    // Runs fn once the next frame has been drawn, and asks for that frame.
    virtual void afterFrame(std::function<void()> fn) = 0;
};

class CoreLink {
  public:
    using Handler = std::function<void(const QJsonValue&)>;
    using Reply = std::function<void(tl::expected<QJsonValue, QString>)>;
    virtual ~CoreLink() = default;
    virtual void on(const QString& event, Handler handler) = 0;
    // The last value of a state event, undefined when none arrived.
    virtual QJsonValue last(const QString& event) const = 0;
    // Fire and forget: failures are swallowed.
    virtual void send(const QString& command, const QJsonObject& args) = 0;
    virtual void call(const QString& command, const QJsonObject& args, Reply done) = 0;
};

} // namespace vt::bridge
