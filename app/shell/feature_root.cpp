/*
 * Builds the objects behind the program's FeatureEnv and hands out references to them. The first
 * call to programEnv() or programLinks() makes one Root, whose env points at the clock, core link,
 * navigation, host and shared store beside it. Calls from a feature then go through env to
 * NavFeatureNav or ProgramHost, which forward them to Nav, AppState, Startup or remote input.
 * InputWiring takes this env in its constructor, so building Root must not ask for InputWiring;
 * ProgramHost looks it up at the time of a call instead.
 */
#include "shell/feature_root.h"

#include "bridge/qt_links.h"
#include "features/cast/player_cast.h"
#include "features/party/player_party.h"
#include "features/player/player_extensions.h"
#include "features/settings/settings_screen.h"
#include "features/settings/settings_sections.h"
#include "frame/tab_pages.h"
#include "input/web_links.h"
#include "shell/input_wiring.h"
#include "shell/nav.h"
#include "shell/program_displays.h"
#include "shell/shell.h"
#include "shell/startup.h"
#include "state/appstate.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

namespace vt::shell {
namespace {

// The features' navigation over Nav.
class NavFeatureNav final : public FeatureNav {
  public:
    explicit NavFeatureNav(Nav& nav) : nav_(nav) {}

    bool isTop(qint64 routeSeq) const override { return nav_.top()->seq() == routeSeq; }
    void pop() override { nav_.pop(); }
    RouteKind::Kind topKind() const override { return nav_.top()->kind(); }
    QList<RouteKind::Kind> stackKinds() const override {
        QList<RouteKind::Kind> kinds;
        const QList<AppRoute*> stack = nav_.stack();
        for (AppRoute* route : stack)
            kinds.append(route->kind());
        return kinds;
    }
    void push(AppRoute* route) override { nav_.push(route); }
    void replace(AppRoute* route) override { nav_.replace(route); }
    void showTab(AppTab::Tab tab) override { nav_.setTab(tab); }
    // Reports at once and again on every Nav::changed, so onScreen can get the same value several
    // times in a row. A tab counts as on screen only with the main route on top: with a details
    // page pushed over the chosen tab, the answer is false although nav_.tab() still matches. The
    // connection ends with owner.
    void followTab(QObject* owner, AppTab::Tab tab, std::function<void(bool)> onScreen) override {
        auto check = [this, tab, onScreen] {
            AppRoute* top = nav_.top();
            onScreen(nav_.tab() == tab && top && top->kind() == RouteKind::main);
        };
        QObject::connect(&nav_, &Nav::changed, owner, check);
        check();
    }
    // Unlike followTab, this ignores what covers the tab. It also doesn't compare with the
    // previous tab, so a push or pop that emits Nav::changed repeats the current one.
    void followCurrentTab(QObject* owner, std::function<void(AppTab::Tab)> onChange) override {
        QObject::connect(&nav_, &Nav::changed, owner, [this, onChange] { onChange(nav_.tab()); });
        onChange(nav_.tab());
    }
    AppRoute* miniRoute(const QString& slot) const override {
        if (slot == miniSlot::film) return nav_.pip();
        if (slot == miniSlot::live) return nav_.livePip();
        return nullptr;
    }
    // Compares sequence numbers, so the caller needs no pointer to a route that may be gone. An
    // empty or unknown slot gives false.
    bool inMini(const QString& slot, qint64 routeSeq) const override {
        const AppRoute* route = miniRoute(slot);
        return route && route->seq() == routeSeq;
    }
    // Only a route still in the stack can move to a mini slot; an unknown routeSeq does nothing.
    // The loop runs over its own list and returns right after the match, so it doesn't depend on
    // what entering the slot does to the stack.
    void enterMini(const QString& slot, qint64 routeSeq) override {
        const QList<AppRoute*> stack = nav_.stack();
        for (AppRoute* route : stack) {
            if (route->seq() != routeSeq) continue;
            if (slot == miniSlot::film) {
                // The film slot takes a PlayerRoute only; a route of another kind with this number
                // is left where it is.
                if (auto* film = qobject_cast<PlayerRoute*>(route)) nav_.enterPip(film);
            } else if (slot == miniSlot::live) {
                nav_.enterLivePip(route);
            }
            return;
        }
    }
    void exitMini(const QString& slot) override {
        if (slot == miniSlot::film) nav_.exitPip();
        if (slot == miniSlot::live) nav_.exitLivePip();
    }
    void closeMini(const QString& slot) override {
        if (slot == miniSlot::film) nav_.closePip();
        if (slot == miniSlot::live) nav_.closeLivePip();
    }
    // An unknown slot connects nothing, so changed is then never called. The callback isn't run at
    // the start either, unlike in followTab.
    void followMini(const QString& slot, QObject* owner, std::function<void()> changed) override {
        if (slot == miniSlot::film)
            QObject::connect(&nav_, &Nav::pipChanged, owner, std::move(changed));
        else if (slot == miniSlot::live)
            QObject::connect(&nav_, &Nav::livePipChanged, owner, std::move(changed));
    }
    // Looks in both mini slots and then through the whole stack. With routes 7 and 9 stacked and 9
    // on top, isTop(7) is false but holdsRoute(7) is true.
    bool holdsRoute(qint64 routeSeq) const override {
        for (const QString& slot : {miniSlot::film, miniSlot::live})
            if (inMini(slot, routeSeq)) return true;
        const QList<AppRoute*> stack = nav_.stack();
        for (AppRoute* route : stack) {
            if (route->seq() == routeSeq) return true;
        }
        return false;
    }
    // Listens to the three signals that cover the places holdsRoute looks in: the stack and the
    // two mini slots. The callback is copied into each connection, as moving it into the first
    // would leave the others empty.
    void followRoutes(QObject* owner, std::function<void()> changed) override {
        QObject::connect(&nav_, &Nav::changed, owner, changed);
        QObject::connect(&nav_, &Nav::pipChanged, owner, changed);
        QObject::connect(&nav_, &Nav::livePipChanged, owner, changed);
    }

  private:
    Nav& nav_;
};

// The features' host over the application state, the start-up's window and remote input.
// Remote input is asked for when first used: its wiring is built on this env.
class ProgramHost final : public FeatureHost {
  public:
    ProgramHost(AppState& state, Startup& startup) : state_(state), startup_(startup) {}

    // The fallback is Undefined, which a caller can tell apart from a stored JSON null.
    QJsonValue setting(const QString& key) const override {
        return state_.settingAny(key, QJsonValue(QJsonValue::Undefined));
    }
    void setSetting(const QString& key, const QJsonValue& value) override {
        state_.setSetting(key, value);
    }
    // Gives no value both for a video without progress and for one whose progress isn't resumable,
    // so a caller needn't tell a position of 0 from "start afresh".
    std::optional<qint64> resumeMs(const QString& videoId) const override {
        auto progress = state_.progress().forVideo(videoId);
        if (progress && progress->resumable()) return progress->positionMs();
        return std::nullopt;
    }
    bool fullscreen() const override { return startup_.fullscreen(); }
    void setFullscreen(bool on) override { startup_.setFullscreen(on); }
    void bringToFront() override { startup_.bringToFront(); }
    int addRemoteHandler(std::function<bool(input::RemoteCommand)> handler) override {
        return input().addHandler(std::move(handler));
    }
    void removeRemoteHandler(int id) override { input().removeHandler(id); }
    void runRemote(input::RemoteCommand command, const QString& source) override {
        input().run(command, source);
    }
    void followSettings(QObject* owner, std::function<void()> changed) override {
        QObject::connect(&state_, &AppState::playerSettingsChanged, owner, std::move(changed));
    }
    void followFullscreen(QObject* owner, std::function<void()> changed) override {
        QObject::connect(&startup_, &Startup::fullscreenChanged, owner, std::move(changed));
    }

  private:
    // Fetched anew at each use and not kept as a member: InputWiring's constructor calls
    // programEnv(), so asking for it while Root is being built would re-enter root() before its
    // static is ready.
    static input::RemoteInput& input() { return input::InputWiring::instance()->input(); }

    AppState& state_;
    Startup& startup_;
};

// The parts behind the program's FeatureEnv, for the life of the process.
struct Root {
    // Takes the function and not a window, since Root can be built before the root view loads.
    bridge::QtClock clock{programWindow};
    std::unique_ptr<CoreLink> core = bridge::coreAdapter();
    NavFeatureNav nav{*Nav::instance()};
    ProgramHost host{*AppState::instance(), *Startup::instance()};
    input::WebLinks links{nullptr};
    FeatureShared shared;
    // Must stay the last member. Members are built in the order they are declared, and env refers
    // to the ones above it.
    FeatureEnv env{*core,
                   clock,
                   nav,
                   host,
                   [this](const QString& url) { return links.open(url); },
                   [] { return QDateTime::currentDateTime(); },
                   shared};
    // Runs once all the members are built, so env can already be used to look up shared objects.
    Root() {
        shared.get<settings::DisplaySeat>(
            [] { return shell::programDisplays(*Startup::instance()); });
        // The settings tab's pages by name (the sections').
        TabPages::of(env).offer(AppTab::settings, [this](const QString& page) {
            // A page name that matches no section is ignored.
            if (auto section = settings::sectionNamed(page))
                settings::SettingsHolder::of(env).open(*section);
        });
        // The player's extensions, in the order its screen makes them.
        auto& extensions = player::PlayerExtensions::of(env);
        extensions.add(cast::kPlayerCastControl);
        extensions.add(party::kPlayerPartyControl);
    }
};

// The static is set once, on the first call. Nothing that Root's constructor reaches may call back
// here, as re-entering a static's initialisation is undefined behaviour.
Root& root() {
    static auto* root = new Root; // never destroyed: QML may make models until exit
    return *root;
}

} // namespace

// Asked afresh at each call, as the answer changes once the root item is announced. Before that,
// the first Quick window among the top-level ones is used, and null is returned when there is
// none.
QQuickWindow* programWindow() {
    if (QQuickItem* root = Shell::instance()->rootNode()) return root->window();
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        if (auto* quick = qobject_cast<QQuickWindow*>(w)) return quick;
    }
    return nullptr;
}

input::WebLinks& programLinks() {
    return root().links;
}

} // namespace vt::shell

namespace vt {

// The reference stays valid until the process ends, because Root is never deleted.
FeatureEnv& programEnv() {
    return shell::root().env;
}

} // namespace vt
