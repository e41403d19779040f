#pragma once
// The seam through which the player asks for another stream (a fallback after a stream that
// didn't start, or the next episode): a request in, a PlayStart JSON out, always answered.

#include "input_env.h"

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

// Answers {"ok", "url", "title", "headers", "message", "bingeGroup", "cached"}.
using BestStreamStarter =
    std::function<void(const BestStreamRequest&, std::function<void(const QJsonObject&)>)>;

// The starter on the core: a downloaded copy first (not for a fallback), else "play.best" or
// "play.fallback"; a failed call answers ok false with the add-ons sentence.
BestStreamStarter coreBestStream(vt::input::CoreLink& core);

} // namespace vt::player
