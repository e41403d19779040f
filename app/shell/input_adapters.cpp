#include "input_adapters.h"

#include "appstate.h"
#include "core_bridge.h"
#include "input_wiring.h"
#include "nav.h"
#include "routes.h"
#include "shell.h"
#include "startup.h"

#include "play_starter.h"
#include "web_links.h"

#include <QFutureWatcher>
#include <QMetaEnum>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>

namespace vt::input {
namespace {

QString tabName(AppTab::Tab tab) {
    return QString::fromLatin1(QMetaEnum::fromType<AppTab::Tab>().valueToKey(tab));
}

class CoreAdapter final : public CoreLink {
  public:
    void on(const QString& event, Handler handler) override {
        CoreBridge::instance()->on(event, std::move(handler));
    }
    QJsonValue last(const QString& event) const override {
        return CoreBridge::instance()->last(event).value_or(QJsonValue(QJsonValue::Undefined));
    }
    void send(const QString& command, const QJsonObject& args) override {
        CoreBridge::instance()->send(command, args);
    }
    void call(const QString& command, const QJsonObject& args, Reply done) override {
        auto* watcher = new QFutureWatcher<QJsonValue>(CoreBridge::instance());
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                         [watcher, done = std::move(done)] {
                             watcher->deleteLater();
                             try {
                                 done(watcher->result());
                             } catch (const CoreError& error) {
                                 done(tl::unexpected(error.message()));
                             } catch (const std::exception& error) {
                                 done(tl::unexpected(QString::fromUtf8(error.what())));
                             }
                         });
        watcher->setFuture(CoreBridge::instance()->call(command, args));
    }
};

class ShellAdapter final : public ShellLink {
  public:
    void goBack() override { Shell::instance()->goBack(); }
    bool recoverFocus() override { return Shell::instance()->recoverFocus(); }
    void closeAllPopups() override { Shell::instance()->closeAllPopups(); }
    bool focusTopMenu() override { return Shell::instance()->focusTopMenu(); }
    bool topMenuFocused() const override { return Shell::instance()->topMenuFocused(); }
    void toggleFullscreen() override { Startup::instance()->toggleFullscreen(); }
    bool canPop() const override { return Shell::instance()->popupOpen(); }
    bool navigatorMounted() const override { return Shell::instance()->rootNode() != nullptr; }
    TopRoute topRoute() const override {
        AppRoute* top = Nav::instance()->top();
        TopRoute route{top->kind(), {}};
        if (auto* games = qobject_cast<GamesRoute*>(top))
            route.section = games->property("section").toString();
        return route;
    }
    QString tab() const override { return tabName(Nav::instance()->tab()); }
    void resetTab(const QString& tab) override {
        bool ok = false;
        const int value =
            QMetaEnum::fromType<AppTab::Tab>().keyToValue(tab.toLatin1().constData(), &ok);
        if (ok) Nav::instance()->reset(static_cast<AppTab::Tab>(value));
    }
    // The screensaver has no controller in this build: it never shows.
    void interacted() override {}
    bool ambientShowing() const override { return false; }
    void dismissAmbient() override {}
    bool ambientSwallows(int) override { return false; }
    void openTextKeyboard(QObject* box) override {
        emit InputDialogs::instance()->keyboardRequested(box);
    }
};

class NavLinkActions final : public LinkActions {
  public:
    explicit NavLinkActions(CoreLink& core) : core_(core) {}

    void bringToFront() override { Startup::instance()->bringToFront(); }
    void pushDetails(const QString& type, const QString& id, const QJsonObject& preview) override {
        Nav* nav = Nav::instance();
        nav->push(nav->details(type, id,
                               preview.isEmpty() ? QVariant() : QVariant(preview.toVariantMap())));
    }
    void pushPlayer(const QJsonObject& start, const QJsonObject& meta, const QString& videoId,
                    const QString& label) override {
        Nav* nav = Nav::instance();
        nav->push(nav->player(start, meta, videoId, label));
    }
    void showSearch(const QString& words) override {
        SearchLink::instance()->setPending(words);
        Nav::instance()->reset(AppTab::search);
    }
    bool kidsProfile() const override { return AppState::instance()->profiles().current().kids(); }

    // The one best-stream starter of the title screens.
    void startBestStream(const QJsonObject& meta, const QString& videoId,
                         PlayStartDone done) override {
        vt::titles::PlayStarter::Request request;
        request.meta = meta;
        request.videoId = videoId;
        vt::titles::TitleEnv::instance().starter.start(std::move(request), std::move(done));
    }

  private:
    CoreLink& core_;
};

class NavAlertActions final : public AlertActions {
  public:
    void bringToFront() override { Startup::instance()->bringToFront(); }
    void pushSeriesDetails(const QString& id, const QJsonObject& preview) override {
        Nav* nav = Nav::instance();
        nav->push(nav->details("series", id, preview.toVariantMap()));
    }
    void pushDownloads() override {
        Nav* nav = Nav::instance();
        nav->push(nav->simple(RouteKind::downloads));
    }
    QJsonArray downloads() const override { return AppState::instance()->downloads(); }
};

} // namespace

QtClock::QtClock(WindowSource window) : window_(std::move(window)) {
    elapsed_.start();
}

int QtClock::startTimer(int ms, bool periodic, std::function<void()> tick) {
    const int id = nextId_++;
    auto* timer = new QTimer(this);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(!periodic);
    connect(timer, &QTimer::timeout, this, [this, id, periodic, tick = std::move(tick)] {
        if (!periodic) cancelTimer(id);
        tick();
    });
    timers_.insert(id, timer);
    timer->start(ms);
    return id;
}

void QtClock::cancelTimer(int id) {
    if (QTimer* timer = timers_.take(id)) timer->deleteLater();
}

void QtClock::afterFrame(std::function<void()> fn) {
    frameQueue_.push_back(std::move(fn));
    QQuickWindow* window = window_ ? window_() : nullptr;
    if (!window || !window->isExposed()) {
        QTimer::singleShot(16, this, [this] { drawn(); });
        return;
    }
    if (watched_ != window) {
        watched_ = window;
        connect(window, &QQuickWindow::frameSwapped, this, &QtClock::drawn, Qt::QueuedConnection);
    }
    window->update();
}

void QtClock::drawn() {
    auto queue = std::move(frameQueue_);
    frameQueue_.clear();
    for (auto& fn : queue)
        fn();
}

std::unique_ptr<CoreLink> coreAdapter() {
    return std::make_unique<CoreAdapter>();
}
std::unique_ptr<ShellLink> shellAdapter() {
    return std::make_unique<ShellAdapter>();
}
std::unique_ptr<LinkActions> linkActions(CoreLink& core) {
    return std::make_unique<NavLinkActions>(core);
}
std::unique_ptr<AlertActions> alertActions() {
    return std::make_unique<NavAlertActions>();
}

} // namespace vt::input

namespace vt::titles {
namespace {

class NavTitleNav final : public TitleNav {
  public:
    bool isTop(qint64 routeSeq) const override { return Nav::instance()->top()->seq() == routeSeq; }
    void pushStreams(const QJsonObject& meta, const QString& videoId, const QString& episodeLabel,
                     const QString& notice, const QVariant& runtime) override {
        Nav* nav = Nav::instance();
        nav->push(nav->streams(meta, videoId, episodeLabel, notice, runtime));
    }
    void pushPlayer(const QJsonObject& start, const QJsonObject& meta, const QString& videoId,
                    const QString& episodeLabel, const QVariant& runtime) override {
        Nav* nav = Nav::instance();
        if (AppRoute* route = nav->player(start, meta, videoId, episodeLabel, runtime))
            nav->push(route);
    }
    void pushDetails(const QString& type, const QString& id, const QJsonObject& meta) override {
        Nav* nav = Nav::instance();
        nav->push(nav->details(type, id, meta.toVariantMap()));
    }
    void pop() override { Nav::instance()->pop(); }
};

// The title screens' surroundings, for the life of the process.
struct TitleParts {
    std::unique_ptr<CoreLink> core = input::coreAdapter();
    input::QtClock clock{[]() -> QQuickWindow* {
        QQuickItem* root = Shell::instance()->rootNode();
        return root ? root->window() : nullptr;
    }};
    StreamTokens tokens;
    TokenEvents playStatus{*core, QStringLiteral("playStatus")};
    TokenEvents streams{*core, QStringLiteral("streams")};
    PlayStarter starter{*core, tokens, playStatus};
    NavTitleNav nav;
};

} // namespace

TitleEnv& TitleEnv::instance() {
    static TitleParts* parts = new TitleParts;
    static TitleEnv* env =
        new TitleEnv{*parts->core,
                     parts->tokens,
                     parts->streams,
                     parts->starter,
                     parts->nav,
                     parts->clock,
                     [] { return QDateTime::currentDateTime(); },
                     [](const QString& url) { input::WebLinks::instance()->open(url); }};
    return *env;
}

} // namespace vt::titles
