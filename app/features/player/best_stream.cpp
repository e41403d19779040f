#include "best_stream.h"

#include <QJsonArray>
#include <QUuid>

namespace vt::player {
namespace {

using vt::input::CoreLink;
using Answer = std::function<void(const QJsonObject&)>;

void askCore(CoreLink& core, const BestStreamRequest& request, Answer done) {
    QJsonObject args{{"token", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                     {"meta", request.meta},
                     {"videoId", request.videoId},
                     {"runtime", QJsonValue::fromVariant(request.runtimeMinutes)},
                     {"display", QJsonObject{{"hdr", true}, {"dolbyVision", false}}}};
    if (!request.bingeGroup.isEmpty()) args.insert("bingeGroup", request.bingeGroup);
    args.insert("exclude", QJsonArray::fromStringList(request.exclude));
    core.call(request.fallback ? "play.fallback" : "play.best", args,
              [done = std::move(done)](tl::expected<QJsonValue, QString> start) {
                  if (start && start->isObject()) {
                      done(start->toObject());
                  } else {
                      done({{"ok", false},
                            {"message", "Couldn't reach your addons. Try Play manually."}});
                  }
              });
}

} // namespace

BestStreamStarter coreBestStream(CoreLink& core) {
    return [&core](const BestStreamRequest& request, Answer done) {
        if (request.fallback) {
            askCore(core, request, std::move(done));
            return;
        }
        core.call(
            "downloads.local", {{"videoId", request.videoId}},
            [&core, request, done = std::move(done)](tl::expected<QJsonValue, QString> local) {
                if (local && local->isString() && !local->toString().isEmpty()) {
                    done({{"ok", true},
                          {"url", local->toString()},
                          {"title", QString::fromUtf8("Downloaded · on this PC")}});
                    return;
                }
                askCore(core, request, done);
            });
    };
}

} // namespace vt::player
