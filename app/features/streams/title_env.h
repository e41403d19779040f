#pragma once
// What the title screens (title page, stream list, dialogs, trailer) need from the rest of
// the interface, passed in so that their view models can be tested without QML: the core,
// the stream-token counter with the per-token event routes, the best-stream starter,
// navigation, the wall clock and the system's URL opener. The program's one TitleEnv is made
// on first use by the shell (shell/input_adapters.cpp); tests build their own.

#include "input_env.h"

#include <QDateTime>
#include <QJsonObject>
#include <QVariant>
#include <functional>
#include <map>

namespace vt::titles {

using input::CoreLink;

// The one stream-token counter: every stream list and every best-stream start that reaches
// the core takes its own token, so no two live requests share one.
class StreamTokens {
  public:
    qint64 take() { return next_++; }

  private:
    qint64 next_ = 1;
};

// Hands the events of one name ("playStatus", "streams") to the listener of their "token".
// It subscribes to the core once; listeners come and go by token, and events whose token
// has no listener are dropped.
class TokenEvents {
  public:
    using Listener = std::function<void(const QJsonObject& event)>;
    TokenEvents(CoreLink& core, const QString& event);
    void listen(qint64 token, Listener listener);
    void drop(qint64 token);
    bool listening(qint64 token) const { return listeners_.count(token) > 0; }

  private:
    void deliver(const QJsonValue& value);
    std::map<qint64, Listener> listeners_;
};

// The navigation the title screens use. A screen knows its own route by its sequence number.
class TitleNav {
  public:
    virtual ~TitleNav() = default;
    virtual bool isTop(qint64 routeSeq) const = 0;
    virtual void pushStreams(const QJsonObject& meta, const QString& videoId,
                             const QString& episodeLabel, const QString& notice,
                             const QVariant& runtime) = 0;
    virtual void pushPlayer(const QJsonObject& start, const QJsonObject& meta,
                            const QString& videoId, const QString& episodeLabel,
                            const QVariant& runtime) = 0;
    virtual void pushDetails(const QString& type, const QString& id, const QJsonObject& meta) = 0;
    virtual void pop() = 0;
};

class PlayStarter;

struct TitleEnv {
    CoreLink& core;
    StreamTokens& tokens;
    TokenEvents& streamEvents;
    PlayStarter& starter;
    TitleNav& nav;
    input::InputClock& clock;
    std::function<QDateTime()> now;
    std::function<void(const QString& url)> openUrl;

    // The program's, made by the shell on first use.
    static TitleEnv& instance();
};

} // namespace vt::titles
