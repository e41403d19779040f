/*
 * Keeps this program's membership of a watch party. start and join send a request and, once it
 * succeeds, store the identity fields and call begin, which empties the chat and starts polling. A
 * good poll answer goes through takePoll, which updates the party and the messages and emits their
 * signals. stop ends the membership when the user leaves, when a guest's party has ended or when a
 * poll's error says there is no party. Callbacks that touch the object first check a weak_ptr to
 * alive_, and poll answers also compare membership_, since either may have changed while they were
 * on their way.
 */
#include "features/party/watch_party.h"

#include "features/streams/play_starter.h"
#include "features/streams/player_route.h"
#include "features/streams/title_env.h"
#include "state/appstate.h"
#include "vantrel_names.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <cmath>

namespace vt::party {
namespace {

// Party requests carry positions in seconds while callers here count milliseconds: 83456 becomes
// 83.456.
double seconds(qint64 ms) {
    return double(ms) / 1000.0;
}

// Keeps "no label" apart from an empty one: a null string is sent as JSON null, "" as text.
QJsonValue orNull(const QString& text) {
    return text.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

} // namespace

WatchParty::WatchParty(const FeatureEnv& env, streams::PlayStarter& starter, QObject* parent)
    : QObject(parent), env_(env), starter_(starter) {}

// Pending answers hold only a weak_ptr to alive_, which expires with this object. The timer's
// callback holds a bare this, so it has to be cancelled here.
WatchParty::~WatchParty() {
    *alive_ = false;
    if (timer_) env_.clock.cancelTimer(timer_);
}

WatchParty& WatchParty::of(const FeatureEnv& env) {
    return env.shared.get<WatchParty>([&] {
        FeatureEnv base = env; // the title screens' services keep a copy of it
        // The party keeps the starter by reference, so the starter must outlive it.
        return std::make_unique<WatchParty>(env, streams::titleEnv(base).starter);
    });
}

WatchParty* WatchParty::create(QQmlEngine*, QJSEngine*) {
    WatchParty* party = &of(programEnv());
    // Without this the QML engine would own the singleton and delete it, though the env's shared
    // store still holds it.
    QQmlEngine::setObjectOwnership(party, QQmlEngine::CppOwnership);
    return party;
}

// playPartyVideo reads these same keys on the guest's side, so the two must change together.
QJsonObject WatchParty::videoOf(const PlayerRoute& route) {
    return {{"meta", route.meta.json()},
            {"videoId", route.videoId},
            {"episodeLabel", orNull(route.episodeLabel)}};
}

QString WatchParty::name() const {
    auto profiles = ProfilesState::read(env_.core.last(names::event::profiles));
    // Before a profiles event has arrived, or when it can't be read, the initial state supplies
    // the name.
    return (profiles ? *profiles : ProfilesState::initial()).currentProfile.name();
}

// The answer reaches done as an object or an error. Nothing here checks that the party still
// exists, so a done that uses this must check alive itself.
void WatchParty::request(const QString& action, const QJsonObject& args, Reply done) {
    // QJsonObject keeps its keys sorted; "action" is first on the wire as long as no other key
    // sorts before it, which holds for every request of the protocol.
    QJsonObject body = args;
    body.insert("action", action);
    env_.core.call(names::cmd::party_call, body,
                   [done = std::move(done)](tl::expected<QJsonValue, QString> reply) {
                       // The error text is passed on unchanged because poll looks for a phrase in
                       // it.
                       if (!reply) return done(tl::unexpected(reply.error()));
                       if (!reply->isObject())
                           return done(tl::unexpected(QStringLiteral("Something went wrong.")));
                       done(reply->toObject());
                   });
}

void WatchParty::start(const PlayerRoute& route, qint64 positionMs, bool playing,
                       std::function<void(tl::expected<QString, QString>)> done) {
    std::weak_ptr<bool> alive = alive_;
    request("create",
            {{"name", name()},
             {"video", videoOf(route)},
             {"position", seconds(positionMs)},
             {"playing", playing}},
            [this, alive, done = std::move(done)](tl::expected<QJsonObject, QString> reply) {
                if (alive.expired()) return;
                if (!reply) return done(tl::unexpected(reply.error()));
                const QJsonValue code = reply->value("code"), key = reply->value("hostKey"),
                                 member = reply->value("memberId");
                // All three are checked before any member is written, so a malformed answer leaves
                // the current membership as it was.
                if (!code.isString() || !key.isString() || !member.isString())
                    return done(tl::unexpected(QStringLiteral("Something went wrong.")));
                code_ = code.toString();
                hostKey_ = key.toString();
                memberId_ = member.toString();
                // Must follow the three assignments: begin polls at once with the code and member
                // id, and its signal makes listeners read them.
                begin();
                done(*code_);
            });
}

void WatchParty::join(const QString& text, Status onStatus, Failed done) {
    const QString code = text.trimmed().toUpper();
    std::weak_ptr<bool> alive = alive_;
    request("join", {{"code", code}, {"name", name()}},
            [this, alive, code, onStatus = std::move(onStatus),
             done = std::move(done)](tl::expected<QJsonObject, QString> reply) mutable {
                if (alive.expired()) return;
                if (!reply) return done(reply.error());
                code_ = code;
                // A guest has no host key. Clearing it also drops one left from a party hosted
                // earlier, so isHost turns false and report sends nothing.
                hostKey_.reset();
                memberId_ = reply->value("memberId").toString();
                const QJsonValue party = reply->value("party");
                begin();
                // The join's answer is as fresh as a poll's: the base of the host's position.
                lastPollUs_ = env_.clock.nowUs();
                if (party.isObject()) setParty(party.toObject());
                // done is passed as a copy because it is still needed here when the party has no
                // video; joining then counts as a success.
                if (!playPartyVideo(std::move(onStatus), done)) done(std::nullopt);
            });
}

void WatchParty::begin() {
    // From here on, answers to the previous membership's polls are ignored, so they can't lower
    // the fresh pollsWaiting_ or match the restarted pollsSent_.
    ++membership_;
    pollsSent_ = 0;
    pollsWaiting_ = 0;
    messages_ = QJsonArray();
    lastId_ = 0;
    // start and join can get here while already in a party, without a stop, so an old timer may
    // still be running.
    if (timer_) env_.clock.cancelTimer(timer_);
    timer_ = env_.clock.startTimer(kPollMs, true, [this] { poll(true); });
    chatLines_.reset(messages_);
    emit membershipChanged();
    emit messagesChanged();
    // Fetches the first state now instead of one timer period later.
    pollNow();
}

// The messages stay readable after a party ends; the next begin clears them.
void WatchParty::stop() {
    ++membership_;
    if (timer_) env_.clock.cancelTimer(timer_);
    timer_ = 0;
    hostKey_.reset();
    memberId_.reset();
    code_.reset();
    emit membershipChanged();
    setParty(std::nullopt);
}

void WatchParty::leave() {
    if (!code_) return;
    // Copied first because stop clears both. Stopping before the request means the user is out at
    // once, whatever the server answers.
    const QString code = *code_, member = memberId_.value_or(QString());
    stop();
    request("leave", {{"code", code}, {"memberId", member}}, [](auto) {});
}

void WatchParty::report(const PlayerRoute& route, qint64 positionMs, bool playing) {
    // Only the host has a key, so calls from a guest's player end here.
    if (!hostKey_ || !code_) return;
    QJsonObject body{{"code", *code_},
                     {"hostKey", *hostKey_},
                     {"position", seconds(positionMs)},
                     {"playing", playing},
                     {"video", videoOf(route)}};
    body.insert("action", "state");
    env_.core.send(names::cmd::party_call, body);
}

void WatchParty::pollNow() {
    poll(false);
}

void WatchParty::poll(bool fromTimer) {
    if (!code_) return;
    // Only timer ticks give way to a poll in flight; pollNow goes ahead, so polls can overlap.
    if (fromTimer && pollsWaiting_ > 0) return;
    const qint64 sent = ++pollsSent_;
    ++pollsWaiting_;
    const quint64 membership = membership_;
    std::weak_ptr<bool> alive = alive_;
    request("poll",
            {{"code", *code_}, {"memberId", memberId_.value_or(QString())}, {"since", lastId_}},
            [this, alive, membership, sent](tl::expected<QJsonObject, QString> reply) {
                if (alive.expired() || membership != membership_) return;
                // Lowered for failures too, otherwise one failed poll would block every later
                // tick.
                --pollsWaiting_;
                if (reply && reply->value("party").isObject()) return takePoll(sent, *reply);
                // Other errors, such as a lost connection, keep the membership, and the next tick
                // tries again.
                if (!reply && reply.error().contains(QLatin1String("No party"))) stop();
            });
}

void WatchParty::takePoll(qint64 sent, const QJsonObject& reply) {
    // Only the newest poll's party counts; an older one's would move a guest back.
    if (sent == pollsSent_) {
        lastPollUs_ = env_.clock.nowUs();
        setParty(reply.value("party").toObject());
    }
    qsizetype added = 0;
    for (const QJsonValue& value : reply.value("messages").toArray()) {
        const QJsonObject message = value.toObject();
        const qint64 id = message.value("id").toInteger();
        // Overlapping polls can bring the same message twice. With lastId_ at 7, ids 6, 7 and 8
        // add only 8. A message without an id reads as 0 and is dropped as well.
        if (id <= lastId_) continue;
        lastId_ = id;
        messages_.append(message);
        ++added;
    }
    if (added > 0) {
        // Drops the oldest first: 98 held and 5 added make 103, so 3 go.
        while (messages_.size() > kMessagesKept)
            messages_.removeFirst();
        chatLines_.appended(messages_, added);
        emit messagesChanged();
    }
    // Runs last, so the final state and messages are taken in before a guest leaves. A host stays
    // until leave is called or a poll finds no party.
    if (party_ && party_->value("ended").toBool() && !hostKey_) stop();
}

void WatchParty::setParty(std::optional<QJsonObject> party) {
    // Most polls may bring nothing new; an equal state emits no signal.
    if (party == party_) return;
    party_ = std::move(party);
    emit partyChanged();
}

QString WatchParty::memberLine() const {
    if (!party_) return {};
    QStringList names;
    for (const QJsonValue& value : party_->value("members").toArray()) {
        const QJsonObject member = value.toObject();
        names << member.value("name").toString() +
                     (member.value("host").toBool() ? QStringLiteral(" (host)") : QString());
    }
    return names.join(QStringLiteral(", "));
}

void WatchParty::chat(const QString& text) {
    const QString trimmed = text.trimmed();
    if (!code_ || trimmed.isEmpty()) return;
    std::weak_ptr<bool> alive = alive_;
    request("chat",
            {{"code", *code_}, {"memberId", memberId_.value_or(QString())}, {"text", trimmed}},
            [this, alive](auto) {
                if (!alive.expired()) pollNow();
            });
}

std::optional<double> WatchParty::hostPosition() const {
    if (!party_) return std::nullopt;
    const double p = party_->value("position").toDouble(0);
    if (!party_->value("playing").toBool()) return p;
    // Adds the time since the state was received, cut to whole milliseconds: position 90 and
    // 2345678 µs give 92.345. A paused party returns its position as it is.
    return p + double((env_.clock.nowUs() - lastPollUs_) / 1000) / 1000.0;
}

bool WatchParty::playPartyVideo(Status onStatus, Failed done) {
    if (!party_ || !party_->value("video").isObject()) return false;
    const QJsonObject video = party_->value("video").toObject();
    const MetaPreview meta(video.value("meta").toObject());
    const QString videoId = video.value("videoId").toString();
    const QJsonValue label = video.value("episodeLabel");
    // Seconds back to milliseconds, rounded: 12.3456 becomes 12346.
    const qint64 startMs = std::llround(party_->value("position").toDouble(0) * 1000);
    streams::PlayStarter::Request ask;
    ask.meta = meta.json();
    ask.videoId = videoId;
    ask.onStatus = std::move(onStatus);
    std::weak_ptr<bool> alive = alive_;
    starter_.start(std::move(ask), [this, alive, meta, videoId, label, startMs,
                                    done = std::move(done)](const QJsonObject& answer) {
        if (alive.expired()) return;
        const PlayStart start(answer);
        if (!start.ok()) {
            const QString message = start.message();
            return done(message.isEmpty() ? QString::fromUtf8(kNoSource) : message);
        }
        auto* route = new PlayerRoute;
        route->meta = meta;
        route->videoId = videoId;
        // A JSON null becomes a null string again, the reverse of orNull in videoOf.
        route->episodeLabel = label.isString() ? label.toString() : QString();
        route->url = start.url();
        route->title = start.title().isNull() ? QStringLiteral("") : start.title();
        route->headers = start.headers();
        route->bingeGroup = start.bingeGroup();
        route->startMs = startMs;
        route->external = QStringLiteral("");
        // A player already on top is replaced, so players don't pile up in the navigation stack.
        if (env_.nav.topKind() == RouteKind::player)
            env_.nav.replace(route);
        else
            env_.nav.push(route);
        done(std::nullopt);
    });
    return true;
}

// QML's face.

void WatchParty::start(PlayerRoute* route, double positionMs, bool playing, QJSValue done) {
    if (!route) return;
    // The cast drops fractions: 1999.9 ms becomes 1999.
    start(*route, qint64(positionMs), playing,
          [done](tl::expected<QString, QString> result) mutable {
              if (!done.isCallable()) return;
              done.call({result ? QJSValue(QJSValue::NullValue) : QJSValue(result.error()),
                         result ? QJSValue(*result) : QJSValue(QJSValue::NullValue)});
          });
}

void WatchParty::join(const QString& text, QJSValue onStatus, QJSValue done) {
    join(
        text,
        [onStatus](const QString& line) mutable {
            if (onStatus.isCallable()) onStatus.call({line});
        },
        [done](std::optional<QString> error) mutable {
            if (done.isCallable())
                done.call({error ? QJSValue(*error) : QJSValue(QJSValue::NullValue)});
        });
}

QVariant WatchParty::hostPositionValue() const {
    // An empty QVariant keeps "no party" apart from a position of 0.
    const auto p = hostPosition();
    return p ? QVariant(*p) : QVariant();
}

void WatchParty::reportFrom(PlayerRoute* route, double positionMs, bool playing) {
    if (route) report(*route, qint64(positionMs), playing);
}

} // namespace vt::party
