#pragma once
// CoreBridge: the interface's one path to the core library. It binds libvantrel_core.so, registers
// the posting function (the receive port "vantrel-core"), starts the core and then sends
// every request as a numbered command. Replies complete their call; events reach every
// listener and are kept in last(). All of it runs on the interface thread; the core posts
// from its own threads into a locked inbox that the interface thread drains.
//
// Order of delivery, per message: the value is stored in last(), then the C++ listeners run
// in subscription order, then the QML signal event(); a reply's completion runs after the
// handling of its message returns and before the next message is handled.
//
// QML: CoreBridge.call(name, args, function(result) { result.ok / result.value / result.error }),
// CoreBridge.send(name, args), CoreBridge.lastValue(name), Connections { target: CoreBridge;
// function onEvent(name, value) {} }.

#include <QException>
#include <QFuture>
#include <QJSValue>
#include <QJsonObject>
#include <QJsonValue>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <tl/expected.hpp>
#include <vector>

class QQmlEngine;
class QJSEngine;

class CoreError : public QException {
  public:
    explicit CoreError(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
    // The failure of a reply: its "e" as text, or the general sentence when it has none.
    static CoreError fromReply(const QJsonValue& e);
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }
    void raise() const override { throw *this; }
    CoreError* clone() const override { return new CoreError(*this); }

  private:
    QString message_;
    QByteArray utf8_;
};

struct CoreEvent {
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QJsonValue value MEMBER value)
  public:
    QString name;
    QJsonValue value;
};

class CoreBridge : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool started READ started NOTIFY startedChanged)

  public:
    using Listener = std::function<void(const QJsonValue&)>;
    static constexpr const char* kVersion = "0.3.12";
    static constexpr const char* kPortName = "vantrel-core";

    // Not default-constructible, so QML takes the process instance through create().
    explicit CoreBridge(QObject* parent);
    ~CoreBridge() override;
    static CoreBridge* instance();
    static CoreBridge* create(QQmlEngine* qml, QJSEngine* js);

    // Binds the three exports of libvantrel_core.so in the folder (the running program's
    // folder when empty) and registers the posting function.
    tl::expected<void, QString> load(const QString& folder = {});
    // Listens on the named receive port, then calls vt_init(port, data, cache, version).
    tl::expected<void, QString> start(const QString& portName, const QString& dataDir,
                                      const QString& cacheDir,
                                      const QString& version = QString::fromLatin1(kVersion));
    // load() from the program's folder and start() with the usual port and version.
    tl::expected<void, QString> init(const QString& cacheDir, const QString& dataDir);
    // init() with vt_init on a thread of its own, beside what the interface thread makes
    // meanwhile: the library in the folder is bound here (its failure is the answer), then this
    // returns at once. The first call or send waits for vt_init to return, as does waitStarted().
    tl::expected<void, QString> initInBackground(const QString& cacheDir, const QString& dataDir,
                                                 const QString& folder = {});
    void waitStarted();
    bool started() const { return started_; }

    QFuture<QJsonValue> call(const QString& name, const QJsonObject& args = {});
    void send(const QString& name, const QJsonObject& args = {});
    // Listeners see only events that arrive after they subscribed.
    int on(const QString& name, Listener listener);
    void off(int id);
    std::optional<QJsonValue> last(const QString& name) const;
    qint64 nextRequestId() const { return nextId_; }

    Q_INVOKABLE void call(const QString& name, const QVariantMap& args, const QJSValue& done);
    Q_INVOKABLE void send(const QString& name, const QVariantMap& args);
    Q_INVOKABLE QVariant lastValue(const QString& name) const;

    // The port's entry: called by the posting function from any thread.
    void receive(QByteArray text);

  signals:
    void event(const QString& name, const QJsonValue& value);
    void startedChanged();

  private:
    struct Ready {
        std::shared_ptr<QPromise<QJsonValue>> promise;
        bool ok;
        QJsonValue value;
    };
    void drain();
    void handle(const QByteArray& text);
    void handleReply(const QJsonObject& message);
    void handleEvent(const QJsonObject& message);
    void complete(std::vector<Ready>& ready);
    // start()'s steps: the listening and vt_init (any thread), then the started state (the
    // interface thread).
    void runInit(const QString& portName, const QString& dataDir, const QString& cacheDir,
                 const QString& version);
    void markStarted();

    using CallFn = void (*)(int64_t, const char*, const char*);
    using InitFn = void (*)(int64_t, const char*, const char*, const char*);
    CallFn call_ = nullptr; // set once by load()
    InitFn init_ = nullptr;
    bool started_ = false;
    std::future<void> starting_; // initInBackground's vt_init, until awaited
    qint64 port_ = 0;
    qint64 nextId_ = 1;
    std::map<qint64, std::shared_ptr<QPromise<QJsonValue>>> pending_; // interface thread
    std::map<QString, QJsonValue> last_;                              // interface thread
    std::vector<std::pair<int, std::pair<QString, Listener>>> listeners_;
    int nextListener_ = 1;
    std::vector<Ready> ready_;
    QPointer<QJSEngine> engine_;

    QMutex inboxLock_; // guards inbox_ only; taken by the core's threads
    std::deque<QByteArray> inbox_;
};
