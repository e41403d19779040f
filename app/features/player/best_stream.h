#pragma once
// The seam through which the player asks for another stream (a fallback after a stream that
// didn't start, or the next episode): a request in, a PlayStart JSON out, always answered.

#include "frame/feature_env.h"

namespace vt::streams {
class PlayStarter;
}

#include <QJsonObject>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace vt::player {

struct BestStreamRequest {
    QJsonObject meta;
    QString videoId;
    QVariant runtimeMinutes; // null when unknown
    QString bingeGroup;      // empty: none
    QStringList exclude;
    bool fallback = false;
};

// Stops a start that has not answered yet, whose answer then never comes; empty: nothing to
// stop.
using StopStart = std::function<void()>;

// Answers {"ok", "url", "title", "headers", "message", "bingeGroup", "cached"}.
using BestStreamStarter =
    std::function<StopStart(const BestStreamRequest&, std::function<void(const QJsonObject&)>)>;

// The title screens' one best-stream starter, seen through the player's request.
BestStreamStarter bestStreamThrough(vt::streams::PlayStarter& starter);

} // namespace vt::player
