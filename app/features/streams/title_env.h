#pragma once
// What the title screens (title page, stream list, dialogs, trailer) are given, so that their
// view models can be tested without QML: the features' FeatureEnv (core, clock, navigation,
// web links, wall clock) with the stream-token counter, the per-token event routes and the
// best-stream starter. The program's is built on programEnv(); tests build their own.

#include "frame/feature_env.h"

#include <QDateTime>
#include <QJsonObject>
#include <QVariant>
#include <functional>
#include <map>

namespace vt::streams {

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

class PlayStarter;

// The title screens' surroundings: the FeatureEnv every feature gets, and the services the
// title screens share (the token counter, the stream lists' events, the best-stream starter).
struct TitleEnv : FeatureEnv {
    StreamTokens& tokens;
    TokenEvents& streamEvents;
    PlayStarter& starter;
};

// The title screens' env on a feature env, its services made on first ask and kept by it.
TitleEnv& titleEnv(FeatureEnv& base);
// The program's, on programEnv().
TitleEnv& titleEnv();

} // namespace vt::streams
