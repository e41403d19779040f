/*
 * Runs a live session against fakes that log what they are asked. Opening a route puts it on the
 * navigation's stack, builds a session with two player factories and starts it: the first makes
 * the player a test inspects, the second the decoders. A call to the core waits until the test
 * answers it, oldest first for each command, so the test chooses the order in which replies
 * arrive. The fakes' public fields are the test's input as well as its evidence, and setting one
 * directly leaves no log entry.
 */
#pragma once
// The live player's surroundings for session tests: a scripted core, virtual time, a settable
// wall clock, a navigation with the stack and the live mini player's slot, a host with the
// window's full screen and remote input, and a media player that records what it is asked.

#include "features/livetv/live_route.h"
#include "features/livetv/live_tv.h"
#include "features/livetv/player/live_overlay.h"
#include "features/livetv/player/live_session.h"
#include "features/livetv/player/live_subtitle_modes.h"
#include "features/player/media_player.h"
#include "frame/feature_env.h"
#include "input/remote_command.h"
#include "testing/feature_fakes.h"
#include "testing/input_fakes.h"
#include "vantrel_names.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QStringList>
#include <memory>

namespace vt::livetv::test {

class Player final : public player::MediaPlayer {
  public:
    void setListener(Listener* l) override { listener = l; }
    void setProperty(const QString& name, const QString& value, Done done) override {
        log << name + "=" + value;
        // Naming an output file turns this player into a decoder: from then on open() writes that
        // file and ends by itself.
        if (name == "ao-pcm-file") pcmFile = value;
        if (done) done({});
    }
    void property(const QString& name, Got done) override {
        auto it = values.find(name);
        // A property the test has not set answers with an error, as it would before the stream has
        // one.
        if (it == values.end())
            done(tl::unexpected(QStringLiteral("property unavailable")));
        else
            done(*it);
    }
    void open(const QString& url, const QMap<QString, QString>& h, std::optional<qint64>,
              Done done) override {
        log << "open " + url;
        opened << url;
        headers = h;
        if (!pcmFile.isEmpty()) {
            // A decoder: two seconds of silence, then the end.
            QFile f(pcmFile);
            if (f.open(QIODevice::WriteOnly)) f.write(QByteArray(64000, '\0'));
            f.close();
            done({});
            // The end is told after the open is confirmed. With holds set the file is still
            // written, but the caller hears nothing more and has to rely on its own time limit.
            if (listener && !holds) listener->completed();
            return;
        }
        done({});
    }
    void play() override { log << "play"; }
    void pause() override { log << "pause"; }
    void toggle() override { log << "toggle"; }
    void seek(qint64 ms) override { log << "seek " + QString::number(ms); }
    void setVolume(double) override {}
    void selectSubtitle(const player::SubtitleChoice& c) override { log << "sid " + c.id; }
    QList<player::Track> tracks() const override { return trackList; }
    QObject* surfaceSource() override { return nullptr; }
    void runCommand(const QStringList& args, Done done) override {
        log << args.join(' ');
        commands << args;
        if (args.value(0) == "dump-cache" && dumpWorks) {
            // The arguments are the command, the start, the end and the target, so index 3 is the
            // file to fill.
            QFile f(args.value(3));
            if (f.open(QIODevice::WriteOnly)) f.write("clip");
        }
        // With dumpWorks off every command fails, not the dump alone.
        done(dumpWorks ? tl::expected<void, QString>()
                       : tl::expected<void, QString>(tl::unexpected(QString("no cache"))));
    }

    Listener* listener = nullptr;
    QStringList log;
    QStringList opened;
    QMap<QString, QString> headers;
    QMap<QString, QString> values;
    QList<player::Track> trackList;
    QList<QStringList> commands;
    QString pcmFile;
    bool dumpWorks = true;
    bool holds = false; // a decoder that never tells its end (it ends by its time limit)
};

class Nav final : public vt::test::QuietNav {
  public:
    bool isTop(qint64 seq) const override { return !stack.isEmpty() && stack.back()->seq() == seq; }
    void pop() override {
        actions << "pop";
        if (!stack.isEmpty()) stack.removeLast();
        changed();
    }
    void showTab(AppTab::Tab t) override {
        actions << "tab " + AppTab::label(t);
        tab = t;
    }
    AppRoute* miniRoute(const QString& name) const override {
        return name == miniSlot::live ? slot : nullptr;
    }
    bool inMini(const QString& name, qint64 seq) const override {
        return name == miniSlot::live && slot && slot->seq() == seq;
    }
    // Moves the route from the stack to the slot without owning it either way. holdsRoute() stays
    // true throughout, while isTop() turns false for it.
    void enterMini(const QString&, qint64 seq) override {
        actions << "enterLivePip";
        for (AppRoute* r : stack)
            if (r->seq() == seq) {
                stack.removeOne(r);
                slot = r;
            }
        changed();
    }
    void exitMini(const QString&) override {
        actions << "exitLivePip";
        // An empty slot still logs the request, but nothing moves and no listener is called.
        if (!slot) return;
        stack.append(std::exchange(slot, nullptr));
        changed();
    }
    void closeMini(const QString&) override {
        actions << "closeLivePip";
        slot = nullptr;
        changed();
    }
    bool holdsRoute(qint64 seq) const override {
        if (slot && slot->seq() == seq) return true;
        for (AppRoute* r : stack)
            if (r->seq() == seq) return true;
        return false;
    }
    void followRoutes(QObject* owner, std::function<void()> f) override {
        listeners.push_back({owner, f});
    }
    // The name is ignored and both kinds of follower share one list, so a change of the stack or
    // of the slot calls them all.
    void followMini(const QString&, QObject* owner, std::function<void()> f) override {
        listeners.push_back({owner, f});
    }
    void changed() {
        // Callbacks run on a copy because one may register another follower, which could
        // reallocate the vector under the loop. The QPointer skips followers whose owner has been
        // destroyed.
        auto copy = listeners;
        for (auto& [owner, f] : copy)
            if (owner) f();
    }

    QList<AppRoute*> stack;
    AppRoute* slot = nullptr;
    AppTab::Tab tab = AppTab::home;
    QStringList actions;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> listeners;
};

class Host final : public FeatureHost {
  public:
    bool fullscreen() const override { return full; }
    void setFullscreen(bool on) override {
        full = on;
        actions << QString("fullscreen ") + (on ? "on" : "off");
    }
    // Holds one handler at a time: a second registration replaces the first, and removal clears it
    // whatever the id. The fixed 9 lets a test expect "removeRemote 9".
    int addRemoteHandler(std::function<bool(input::RemoteCommand)> handler) override {
        remote = std::move(handler);
        return 9;
    }
    void removeRemoteHandler(int id) override {
        actions << "removeRemote " + QString::number(id);
        remote = nullptr;
    }
    bool full = false;
    QStringList actions;
    std::function<bool(input::RemoteCommand)> remote;
};

struct Rig : vt::test::FeatureRig<Nav, Host> {
    Rig() : FeatureRig(QDateTime(QDate(2026, 3, 10), QTime(14, 10)), true) {}
    LiveTv& tv = LiveTv::of(env);
    // Owns the routes, while the navigation's stack and slot hold plain pointers to them. Routes
    // of earlier sessions stay here until the rig goes, so those pointers remain valid after a pop
    // or a closed mini view.
    std::vector<std::unique_ptr<LiveRoute>> routes;
    Player* player = nullptr; // the session's, while it lives
    int decoders = 0;
    bool decodersHold = false;
    // Declared last and so destroyed first, while the routes and the base rig's fakes still exist.
    std::unique_ptr<LiveSession> session;

    // A session on a route pushed on the stack.
    LiveSession& open(LiveRoute* route) {
        routes.emplace_back(route);
        nav.stack.append(route);
        LivePlayerEnv live{env,
                           [this] {
                               auto p = std::make_unique<Player>();
                               // Ownership goes to the session; this pointer is valid only as long
                               // as the session keeps that player.
                               player = p.get();
                               return p;
                           },
                           [this]() -> std::unique_ptr<player::MediaPlayer> {
                               ++decoders;
                               auto p = std::make_unique<Player>();
                               // Read when the decoder is made, so decodersHold has to be set
                               // before the clip is cut.
                               p->holds = decodersHold;
                               return p;
                           }};
        // The new session is constructed before the assignment destroys the old one, and start()
        // runs only after that.
        session = std::make_unique<LiveSession>(std::move(live), route);
        session->start();
        return *session;
    }
    LiveSession& live(const QString& id, const QStringList& list) {
        return open(new LiveRoute(id, list));
    }

    // Answers the oldest waiting call of that command; false when none waits.
    bool answer(const QString& command, tl::expected<QJsonValue, QString> reply) {
        return core.answer(command, std::move(reply));
    }
    bool play(const QString& url, const QJsonObject& headers = {}) {
        return answer(vt::names::cmd::livetv_play, QJsonObject{{"url", url}, {"headers", headers}});
    }
    const input::test::FakeCore::Sent* lastCall(const QString& command) const {
        return core.lastCall(command);
    }
    void channels(const QJsonArray& list) {
        // The load has to come first: it makes the call that the next statement answers.
        tv.loadChannels({});
        answer(vt::names::cmd::livetv_channels, QJsonObject{{"channels", list},
                                                            {"groups", QJsonArray()},
                                                            {"favorites", QJsonArray()},
                                                            {"recent", QJsonArray()}});
    }
    // False both when no handler is registered and when the handler leaves the command to others.
    bool remote(input::RemoteCommand command) { return host.remote && host.remote(command); }
};

inline QJsonObject channel(const QString& id, const QString& name, const QString& number = {}) {
    QJsonObject o{{"id", id}, {"name", name}, {"group", "News"}};
    // An empty number leaves the field out altogether, rather than sending an empty text.
    if (!number.isEmpty()) o.insert("number", number);
    return o;
}

} // namespace vt::livetv::test
