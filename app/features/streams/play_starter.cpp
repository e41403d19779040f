/*
 * Starts the best stream of a title and hands the core's events to the listener of the token they
 * carry. start() takes a token and looks for a finished download, unless a fallback is wanted;
 * ask() then sends the play command with a progress listener in place. running_ decides whether an
 * answer still counts: a token enters at the start and leaves with the answer or with stop(),
 * whichever comes first.
 */
#include "features/streams/play_starter.h"
#include "vantrel_names.h"

#include <QJsonArray>
#include <memory>

namespace vt::streams {

// One subscription serves all tokens; deliver() sorts the events.
TokenEvents::TokenEvents(CoreLink& core, const QString& event) {
    core.on(event, [this](const QJsonValue& value) { deliver(value); });
}

// A second listener for the same token replaces the first.
void TokenEvents::listen(qint64 token, Listener listener) {
    listeners_[token] = std::move(listener);
}

void TokenEvents::drop(qint64 token) {
    listeners_.erase(token);
}

void TokenEvents::deliver(const QJsonValue& value) {
    const QJsonObject event = value.toObject();
    const QJsonValue token = event.value("token");
    // Events without a numeric token, or with one nobody listens for, are ignored.
    if (!token.isDouble()) return;
    auto found = listeners_.find(token.toInteger());
    if (found == listeners_.end()) return;
    // A copy: the listener may drop itself.
    Listener listener = found->second;
    listener(event);
}

qint64 PlayStarter::start(Request request, Done done) {
    const qint64 token = tokens_.take();
    running_.insert(token);
    if (request.fallback) {
        ask(token, std::move(request), std::move(done));
        return token;
    }
    // Copied first, because request is moved into the lambda within the same call and the order in
    // which arguments are evaluated is not fixed.
    const QString videoId = request.videoId;
    core_.call(names::cmd::downloads_local, {{"videoId", videoId}},
               [this, token, request = std::move(request),
                done = std::move(done)](tl::expected<QJsonValue, QString> local) mutable {
                   // stop() may have run during the lookup; then no play command may follow.
                   if (!running_.contains(token)) return;
                   // A failed lookup, a value that is no string and an empty string all mean "no
                   // download", and the core is asked instead.
                   if (local && local->isString() && !local->toString().isEmpty()) {
                       // Erased before done runs, so a stop() of this token from inside done has
                       // no effect.
                       running_.erase(token);
                       done({{"ok", true},
                             {"url", local->toString()},
                             {"title", QString::fromUtf8(kLocalTitle)},
                             {"headers", QJsonObject()},
                             {"cached", false}});
                       return;
                   }
                   ask(token, std::move(request), std::move(done));
               });
    return token;
}

void PlayStarter::stop(qint64 token) {
    // A token that has answered or was stopped before ends here. One still in the local lookup has
    // no listener yet, and drop() then changes nothing.
    if (running_.erase(token) == 0) return;
    playStatus_.drop(token);
    core_.send(names::cmd::streams_close, {{"token", token}});
}

void PlayStarter::ask(qint64 token, Request request, Done done) {
    // Listening before the command goes out, so no progress line of this request is missed.
    playStatus_.listen(token, [status = request.onStatus](const QJsonObject& event) {
        if (status) status(event.value("text").toString());
    });
    QJsonObject args{{"token", token},
                     {"meta", request.meta},
                     {"videoId", request.videoId},
                     {"runtime", request.runtime},
                     {"display", QJsonObject{{"hdr", true}, {"dolbyVision", false}}},
                     {"exclude", QJsonArray::fromStringList(request.exclude)}};
    // Without a group the argument is left out, not sent as null.
    if (request.bingeGroup) args.insert("bingeGroup", *request.bingeGroup);
    core_.call(request.fallback ? names::cmd::play_fallback : names::cmd::play_best, args,
               [this, token, done = std::move(done)](tl::expected<QJsonValue, QString> reply) {
                   // If the token is gone, stop() came first and has already dropped the listener.
                   if (running_.erase(token) == 0) return;
                   playStatus_.drop(token);
                   // Any object is passed on as it is, even one that reports a failure; an error
                   // or another type becomes the fixed message.
                   if (reply && reply->isObject()) {
                       done(reply->toObject());
                   } else {
                       done({{"ok", false}, {"message", QString::fromUtf8(kUnreachable)}});
                   }
               });
}

} // namespace vt::streams
