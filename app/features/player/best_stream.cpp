/*
 * Lets the player use the shared PlayStarter through its own request type. The returned function
 * copies the request's fields, starts it and gives back a function that stops just that start by
 * its token. Both hold the starter by reference, so it must outlive them.
 */
#include "features/player/best_stream.h"

#include "features/streams/play_starter.h"

#include <optional>

namespace vt::player {

BestStreamStarter bestStreamThrough(streams::PlayStarter& starter) {
    return
        [&starter](const BestStreamRequest& request, std::function<void(const QJsonObject&)> done) {
            streams::PlayStarter::Request ask;
            ask.meta = request.meta;
            ask.videoId = request.videoId;
            ask.runtime = request.runtimeMinutes.isNull()
                              ? QJsonValue(QJsonValue::Null)
                              : QJsonValue::fromVariant(request.runtimeMinutes);
            // An empty group means none, so the field keeps its default instead of receiving an
            // empty string.
            if (!request.bingeGroup.isEmpty()) ask.bingeGroup = request.bingeGroup;
            ask.exclude = request.exclude;
            ask.fallback = request.fallback;
            const qint64 token = starter.start(std::move(ask), std::move(done));
            return StopStart([&starter, token] { starter.stop(token); });
        };
}

} // namespace vt::player
