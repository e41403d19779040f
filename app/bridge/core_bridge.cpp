/*
 * Commands leave as JSON text under a number, and the reply that carries the same number settles
 * the promise kept for it in pending_. Texts from the core arrive in receive() on whatever thread
 * posts them, wait in the inbox, and are taken out by drain() on the bridge's own thread, which
 * sorts them into replies and events. Everything past the inbox is unlocked and relies on that one
 * thread. load() must succeed before start() or a call can reach the core; when vt_init runs on a
 * thread of its own, the first call joins it.
 */
#include "bridge/core_bridge.h"
#include "vantrel_names.h"
#include "vantrel_start_trace.h"

#include "vantrel_core.h"
#include "vantrel_core_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QJSEngine>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QQmlEngine>
#include <atomic>

Q_LOGGING_CATEGORY(lcCore, "vantrel.core")

namespace {

// The bridge that receives on the port; set by start(), read by the poster on core threads.
std::atomic<CoreBridge*> g_receiver{nullptr};
// runInit() stores the port before the receiver, so a poster that sees the new receiver also sees
// its port.
std::atomic<qint64> g_port{0};

// False means that no bridge listens on this port or that there was no message. The QByteArray
// copies the text, so nothing here refers to the message after the return.
bool postToPort(int64_t port, const vt_message* message) {
    CoreBridge* receiver = g_receiver.load();
    if (!receiver || port != g_port.load() || !message) return false;
    if (message->kind != VT_MESSAGE_STRING || !message->text) return true; // not text: ignored
    receiver->receive(QByteArray(message->text));
    return true;
}

// Port ids are small numbers made from the name, so two names never share one.
qint64 portIdFor(const QString& name) {
    return name == QLatin1String(CoreBridge::kPortName) ? 1 : 2 + (qHash(name) & 0xffff);
}

} // namespace

// A number or boolean becomes its plain text (404 gives "404"); an object or array is shown as
// compact JSON, so unexpected details still reach the reader.
CoreError CoreError::fromReply(const QJsonValue& e) {
    if (e.isUndefined() || e.isNull()) return CoreError(QStringLiteral("Something went wrong."));
    if (e.isString()) return CoreError(e.toString());
    if (e.isDouble() || e.isBool()) return CoreError(e.toVariant().toString());
    return CoreError(QString::fromUtf8(
        QJsonDocument::fromVariant(e.toVariant()).toJson(QJsonDocument::Compact)));
}

CoreBridge::CoreBridge(QObject* parent) : QObject(parent) {}

CoreBridge::~CoreBridge() {
    // A start still running beside the interface would name this bridge the receiver after the
    // line below had taken it back.
    if (starting_.valid()) starting_.wait();
    // Clears the receiver only if it is still this bridge; one that started later keeps its
    // messages.
    CoreBridge* self = this;
    g_receiver.compare_exchange_strong(self, nullptr);
}

CoreBridge* CoreBridge::instance() {
    // The application object owns the bridge, so it must exist before the first call here.
    static CoreBridge* core = new CoreBridge(QCoreApplication::instance());
    return core;
}

CoreBridge* CoreBridge::create(QQmlEngine* qml, QJSEngine* js) {
    CoreBridge* core = instance();
    core->engine_ = js;
    // C++ code holds this instance too. Without the call the engine would count the singleton as
    // its own and delete it when it ends.
    QJSEngine::setObjectOwnership(core, QJSEngine::CppOwnership);
    return core;
}

tl::expected<void, QString> CoreBridge::load(const QString& folder) {
    if (call_) return tl::unexpected(QStringLiteral("The core is already bound."));
    QString dir = folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
    QByteArray path = QDir(dir).filePath(QStringLiteral("libvantrel_core.so")).toLocal8Bit();
    // RTLD_NOW resolves the library's functions here, so a missing one fails the load and not a
    // later call.
    const vt::core_loader::Exports core =
        vt::core_loader::load(path.toStdString(), RTLD_NOW | RTLD_GLOBAL);
    if (!core.module) return tl::unexpected(QString::fromLocal8Bit(core.missing.c_str()));
    const std::pair<bool, const char*> needed[] = {
        {core.register_poster != nullptr, "vt_register_poster"},
        {core.call != nullptr, "vt_call"},
        {core.init != nullptr, "vt_init"}};
    // All three are checked before a member is set, so a failed load leaves call_ null and load()
    // can be tried again.
    for (const auto& [bound, name] : needed) {
        if (!bound)
            return tl::unexpected(
                QStringLiteral("The core library has no %1.").arg(QLatin1String(name)));
    }
    // Until runInit() names a receiver, postToPort() answers false to anything posted.
    core.register_poster(&postToPort);
    call_ = core.call;
    init_ = core.init;
    return {};
}

tl::expected<void, QString> CoreBridge::start(const QString& portName, const QString& dataDir,
                                              const QString& cacheDir, const QString& version) {
    if (!init_) return tl::unexpected(QStringLiteral("The core isn't loaded."));
    runInit(portName, dataDir, cacheDir, version);
    markStarted();
    return {};
}

// Runs on the caller's thread or on initInBackground()'s, so it leaves started_ and its signal to
// markStarted(). The texts passed to vt_init are locals, and their pointers hold only until this
// returns.
void CoreBridge::runInit(const QString& portName, const QString& dataDir, const QString& cacheDir,
                         const QString& version) {
    port_ = portIdFor(portName);
    g_port = port_;
    g_receiver = this; // listening starts before the core does, so nothing of its start-up is lost
    QByteArray data = dataDir.toUtf8(), cache = cacheDir.toUtf8(), ver = version.toUtf8();
    init_(port_, data.constData(), cache.constData(), ver.constData());
    static vt::start_trace::Phase ready("core ready");
    ready.reached();
}

void CoreBridge::markStarted() {
    if (!started_) {
        started_ = true;
        emit startedChanged();
    }
}

tl::expected<void, QString> CoreBridge::init(const QString& cacheDir, const QString& dataDir) {
    if (auto loaded = load(); !loaded) return loaded;
    // The folders change places here: init() takes the cache first, start() the data.
    return start(QString::fromLatin1(kPortName), dataDir, cacheDir);
}

// vt_init opens the stores and starts the core's threads: ms the interface thread spends making
// the interface instead. The interface thread reads port_ and calls into the core only once
// waitStarted() has joined the thread that runs it.
tl::expected<void, QString> CoreBridge::initInBackground(const QString& cacheDir,
                                                         const QString& dataDir,
                                                         const QString& folder) {
    if (auto loaded = load(folder); !loaded) return loaded;
    // The async policy forces a real thread; the default one could put vt_init off until get().
    // The strings are captured by value because the caller's may be gone by then, and the
    // destructor's wait keeps `this` alive for the thread.
    starting_ = std::async(std::launch::async, [this, cacheDir, dataDir] {
        runInit(QString::fromLatin1(kPortName), dataDir, cacheDir, QString::fromLatin1(kVersion));
    });
    return {};
}

void CoreBridge::waitStarted() {
    if (!starting_.valid()) return;
    // get() leaves starting_ invalid, so later calls return at once. It also rethrows what the
    // thread threw, and then the bridge isn't marked as started.
    starting_.get();
    markStarted();
}

QFuture<QJsonValue> CoreBridge::call(const QString& name, const QJsonObject& args) {
    auto promise = std::make_shared<QPromise<QJsonValue>>();
    promise->start();
    QFuture<QJsonValue> future = promise->future();
    if (starting_.valid()) waitStarted();
    if (!call_) {
        // The future is already finished when it is returned, so a then() attached to it runs at
        // once, inside the caller.
        promise->setException(CoreError(QStringLiteral("The core isn't started.")));
        promise->finish();
        return future;
    }
    qint64 id = nextId_++;
    // Filed before the core hears of the command, so the number is known whenever its reply is
    // drained. There is no time limit: an unanswered command stays here.
    pending_.emplace(id, promise);
    QByteArray nameText = name.toUtf8();
    QByteArray argsText = QJsonDocument(args).toJson(QJsonDocument::Compact);
    call_(id, nameText.constData(), argsText.constData());
    return future;
}

void CoreBridge::send(const QString& name, const QJsonObject& args) {
    // Dropping the future cancels nothing; pending_ holds the promise until the reply comes, and a
    // failure goes unheard.
    call(name, args);
}

void CoreBridge::call(const QString& name, const QVariantMap& args, const QJSValue& done) {
    QFuture<QJsonValue> future = call(name, QJsonObject::fromVariantMap(args));
    // The command has been sent by now; without a function its result is just not reported.
    if (!done.isCallable()) return;
    QPointer<QJSEngine> engine = engine_;
    // Taking the future rather than its value makes this run after a failure too: f.result() then
    // throws, and the catch overwrites the "ok" set before it. The engine may be gone by the time
    // a reply arrives, hence the QPointer.
    future.then([done, engine](QFuture<QJsonValue> f) mutable {
        QVariantMap result;
        try {
            result.insert("ok", true);
            result.insert("value", f.result().toVariant());
            result.insert("error", QString());
        } catch (const CoreError& e) {
            result.insert("ok", false);
            result.insert("value", QVariant());
            result.insert("error", e.message());
        }
        if (engine) done.call({engine->toScriptValue(result)});
    });
}

void CoreBridge::send(const QString& name, const QVariantMap& args) {
    call(name, QJsonObject::fromVariantMap(args));
}

// Ids count up from 1 and aren't handed out again after off(). Appending keeps the order of
// subscription, which delivery follows.
int CoreBridge::on(const QString& name, Listener listener) {
    int id = nextListener_++;
    listeners_.push_back({id, {name, std::move(listener)}});
    return id;
}

void CoreBridge::off(int id) {
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

// nullopt means the event never arrived; one that came without a value is stored as null.
std::optional<QJsonValue> CoreBridge::last(const QString& name) const {
    auto it = last_.find(name);
    if (it == last_.end()) return std::nullopt;
    return it->second;
}

QVariant CoreBridge::lastValue(const QString& name) const {
    auto v = last(name);
    return v ? v->toVariant() : QVariant();
}

void CoreBridge::receive(QByteArray text) {
    bool wake;
    {
        QMutexLocker lock(&inboxLock_);
        // Only a push into an empty inbox queues a drain. If three texts arrive while the
        // interface is busy, the first queues it and that one drain takes all three in order.
        // drain() stops only on seeing the inbox empty under this same lock, so the next push
        // wakes it again.
        wake = inbox_.empty();
        inbox_.push_back(std::move(text));
    }
    if (wake) QMetaObject::invokeMethod(this, &CoreBridge::drain, Qt::QueuedConnection);
}

void CoreBridge::drain() {
    for (;;) {
        QByteArray text;
        {
            // Held only while a text is taken: handlers run unlocked, so the core's threads can go
            // on posting meanwhile.
            QMutexLocker lock(&inboxLock_);
            if (inbox_.empty()) return;
            text = std::move(inbox_.front());
            inbox_.pop_front();
        }
        handle(text);
        std::vector<Ready> ready;
        // Swapped out first, so a continuation that gets back into drain() through a nested event
        // loop can't complete the same reply twice.
        ready.swap(ready_);
        complete(ready);
    }
}

void CoreBridge::handle(const QByteArray& text) {
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (!doc.isObject()) {
        qCWarning(lcCore) << "core: dropped a message that isn't a JSON object";
        return;
    }
    QJsonObject message = doc.object();
    if (message.value("t").toString() == QLatin1String("r"))
        handleReply(message);
    else
        handleEvent(message);
}

void CoreBridge::handleReply(const QJsonObject& message) {
    QJsonValue idValue = message.value("id");
    if (!idValue.isDouble()) return;
    auto it = pending_.find(static_cast<qint64>(idValue.toDouble()));
    if (it == pending_.end()) return; // never sent or already answered
    auto promise = it->second;
    // Erased before completion, so a second reply with this number finds nothing and is ignored.
    pending_.erase(it);
    // A missing or non-boolean "ok" counts as a failure.
    bool ok = message.value("ok").isBool() && message.value("ok").toBool();
    QJsonValue v = message.value("v");
    ready_.push_back(
        {promise, ok,
         ok ? (v.isUndefined() ? QJsonValue(QJsonValue::Null) : v) : message.value("e")});
}

void CoreBridge::handleEvent(const QJsonObject& message) {
    QJsonValue nameValue = message.value("n");
    if (!nameValue.isString()) {
        qCWarning(lcCore) << "core: dropped an event without a name";
        return;
    }
    QString name = nameValue.toString();
    QJsonValue value = message.value("v");
    if (value.isUndefined()) value = QJsonValue(QJsonValue::Null);
    last_[name] = value;
    if (vt::start_trace::enabled()) {
        static vt::start_trace::Phase addons("first \"addons\" event"),
            home("first \"home\" event");
        if (name == QLatin1String(vt::names::event::addons)) addons.reached();
        if (name == QLatin1String(vt::names::event::home)) home.reached();
    }
    auto listeners = listeners_; // a listener may subscribe or leave while we deliver
    // The copy settles who hears this event: a listener removed during delivery still gets it, one
    // added has to wait for the next.
    for (auto& [id, entry] : listeners) {
        if (entry.first != name) continue;
        // One listener's exception must not keep the event from the others or from the QML signal.
        try {
            entry.second(value);
        } catch (const std::exception& e) {
            qCWarning(lcCore) << "core: a listener of" << name << "failed:" << e.what();
        }
    }
    emit event(name, value);
}

void CoreBridge::complete(std::vector<Ready>& ready) {
    for (Ready& r : ready) {
        if (r.ok)
            r.promise->addResult(r.value);
        else
            r.promise->setException(CoreError::fromReply(r.value));
        // Plain then() continuations run inside finish(), on this thread, so the result or
        // exception has to be set before it.
        r.promise->finish();
    }
}
