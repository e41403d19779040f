#pragma once
// WatchParty: this PC's membership of a watch party, one per env (WatchParty::of; QML's is the
// program's). Every request goes through the core's "party.call" with "action" first; the party
// server decides everything else. While in a party a poll runs every 1.5 s; the chat keeps the
// newest 100 messages.
//
// Polls may overlap (a tick every 1.5 s against a 10 s limit, and the chat's own poll), so a
// tick is skipped while a poll is in flight, a received message whose id is not above the newest
// one held is dropped, the newest id never goes down, and a party state is applied only from the
// newest poll sent, so a late answer can't move a guest back. Answers that arrive after the
// membership changed are dropped.
//
// QML: WatchParty.{code, memberId, hostKey (null when unset), party (object or null), messages,
//      inParty, isHost, memberLine}; start(route, positionMs, playing, done(error, code)),
//      join(text, onStatus(text), done(error)), leaveParty(), poll(), say(text),
//      hostPositionValue() (seconds or null), reportFrom(route, positionMs, playing).

#include "features/party/party_messages.h"
#include "frame/feature_env.h"

#include <QJSValue>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

class PlayerRoute;
class QQmlEngine;
class QJSEngine;

namespace vt::streams {
class PlayStarter;
}

namespace vt::party {

inline constexpr int kPollMs = 1500;
inline constexpr int kMessagesKept = 100;
inline constexpr const char* kNoSource = "Couldn't find a source for this video.";

class WatchParty : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariant code READ codeValue NOTIFY membershipChanged)
    Q_PROPERTY(QVariant memberId READ memberIdValue NOTIFY membershipChanged)
    Q_PROPERTY(QVariant hostKey READ hostKeyValue NOTIFY membershipChanged)
    Q_PROPERTY(bool inParty READ inParty NOTIFY membershipChanged)
    Q_PROPERTY(bool isHost READ isHost NOTIFY membershipChanged)
    Q_PROPERTY(QVariant party READ partyValue NOTIFY partyChanged)
    Q_PROPERTY(QVariantList messages READ messagesValue NOTIFY messagesChanged)
    // "Ann (host), Bo": the party's members; empty without a party.
    Q_PROPERTY(QString memberLine READ memberLine NOTIFY partyChanged)
    // The chat, newest first, for the chat panel's list.
    Q_PROPERTY(QAbstractListModel* chatLines READ chatLines CONSTANT)

  public:
    using Status = std::function<void(const QString& line)>;
    using Failed = std::function<void(std::optional<QString> error)>;

    WatchParty(const FeatureEnv& env, streams::PlayStarter& starter, QObject* parent = nullptr);
    ~WatchParty() override;
    static WatchParty& of(const FeatureEnv& env);
    static WatchParty* create(QQmlEngine*, QJSEngine*);

    const std::optional<QString>& code() const { return code_; }
    const std::optional<QString>& memberIdText() const { return memberId_; }
    const std::optional<QString>& hostKeyText() const { return hostKey_; }
    const std::optional<QJsonObject>& partyObject() const { return party_; }
    const QJsonArray& messageList() const { return messages_; }
    qint64 lastId() const { return lastId_; }
    bool inParty() const { return code_.has_value(); }
    bool isHost() const { return hostKey_.has_value(); }
    bool polling() const { return timer_ != 0; }

    // Creates a party hosted here; done gets the code, or the failure.
    void start(const PlayerRoute& route, qint64 positionMs, bool playing,
               std::function<void(tl::expected<QString, QString>)> done);
    // Joins as guest and opens the host's video; done gets nothing or the failure.
    void join(const QString& text, Status onStatus, Failed done);
    void leave();
    void report(const PlayerRoute& route, qint64 positionMs, bool playing);
    void pollNow();
    void chat(const QString& text);
    std::optional<double> hostPosition() const;
    // False when the party has no video; otherwise true, and done tells how the opening went.
    bool playPartyVideo(Status onStatus, Failed done);
    static QJsonObject videoOf(const PlayerRoute& route);

    // QML's face of the operations above.
    Q_INVOKABLE void start(PlayerRoute* route, double positionMs, bool playing, QJSValue done);
    Q_INVOKABLE void join(const QString& text, QJSValue onStatus, QJSValue done);
    Q_INVOKABLE void leaveParty() { leave(); }
    Q_INVOKABLE void poll() { pollNow(); }
    Q_INVOKABLE void say(const QString& text) { chat(text); }
    Q_INVOKABLE QVariant hostPositionValue() const;
    Q_INVOKABLE void reportFrom(PlayerRoute* route, double positionMs, bool playing);

    QVariant codeValue() const { return code_ ? QVariant(*code_) : QVariant(); }
    QVariant memberIdValue() const { return memberId_ ? QVariant(*memberId_) : QVariant(); }
    QVariant hostKeyValue() const { return hostKey_ ? QVariant(*hostKey_) : QVariant(); }
    QVariant partyValue() const { return party_ ? QVariant(*party_) : QVariant(); }
    QVariantList messagesValue() const { return messages_.toVariantList(); }
    QString memberLine() const;
    QAbstractListModel* chatLines() { return &chatLines_; }

  signals:
    void membershipChanged();
    void partyChanged();
    void messagesChanged();

  private:
    using Reply = std::function<void(tl::expected<QJsonObject, QString>)>;
    // One party request: "action" and the arguments, through "party.call".
    void request(const QString& action, const QJsonObject& args, Reply done);
    void begin();
    void stop();
    void poll(bool fromTimer);
    void takePoll(qint64 sent, const QJsonObject& reply);
    void setParty(std::optional<QJsonObject> party);
    QString name() const;

    // A copy: its parts are references to what outlives it, the env it came from may not.
    FeatureEnv env_;
    streams::PlayStarter& starter_;
    std::optional<QString> code_, memberId_, hostKey_;
    std::optional<QJsonObject> party_;
    QJsonArray messages_;
    PartyMessages chatLines_;
    qint64 lastId_ = 0;
    int timer_ = 0;
    qint64 lastPollUs_ = 0;
    // Which membership an answer belongs to: raised by every begin and stop.
    quint64 membership_ = 0;
    // Polls of this membership sent so far, and how many still wait for their answer.
    qint64 pollsSent_ = 0;
    int pollsWaiting_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vt::party
