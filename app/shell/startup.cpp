#include "shell/startup.h"
#include "vantrel_names.h"
#include "vantrel_start_trace.h"

#include "bridge/core_bridge.h"
#include "features/details/details_route.h"
#include "features/games/games_route.h"
#include "features/games/retro_store.h"
#include "features/player/mpv_api.h"
#include "features/settings/settings_screen.h"
#include "shell/nav.h"
#include "state/appstate.h"
#include "theme/palette.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

using vt::shell::LaunchOption;

namespace {

// The tab names of "--tab", in AppTab order.
constexpr const char* kTabNames[] = {"home", "search",   "anime", "library",
                                     "live", "calendar", "games", "settings"};

std::optional<AppTab::Tab> tabNamed(const QString& name) {
    for (int i = 0; i < 8; ++i)
        if (name == QLatin1String(kTabNames[i])) return static_cast<AppTab::Tab>(i);
    return std::nullopt;
}

} // namespace

Startup::Startup(QObject* parent) : QObject(parent) {}

// The module's start-up functions may ask for it on the engine's loader thread; it lives on
// the interface thread whatever thread made it, and stays until the process ends.
Startup* Startup::instance() {
    static Startup* startup = [] {
        auto* s = new Startup(nullptr);
        if (QCoreApplication::instance()) s->moveToThread(QCoreApplication::instance()->thread());
        return s;
    }();
    return startup;
}

Startup* Startup::create(QQmlEngine*, QJSEngine*) {
    Startup* s = instance();
    QJSEngine::setObjectOwnership(s, QJSEngine::CppOwnership);
    return s;
}

QString Startup::dataDir() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString Startup::cacheDir() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/Vantrel");
}

void Startup::begin(QQuickWindow* window, const QStringList& arguments, QObject* hostChannel) {
    window_ = window;
    monitor_.load(dataDir());
    AppState::instance()->listen();
    vt::start_trace::Phase("core starting").reached();
    // vt_init runs beside the window's set-up and the root view's making; the first call waits.
    CoreBridge* core = CoreBridge::instance();
    if (auto started = core->initInBackground(cacheDir(), dataDir()); !started) {
        fail(started.error());
        return;
    }
    configureWindow();
    preloadPlayerOnceShown();
    if (hostChannel)
        connect(hostChannel, SIGNAL(invoked(QString, QVariant)), this,
                SLOT(onHostInvoked(QString, QVariant)));
    emit inputStarting();
    rootStarted_ = true;
    emit rootStarting();
    emit rootStartedChanged();
    emit servicesStarting();
    runOptions(arguments);
    core->waitStarted();
}

// Without the core there is nothing to show; say why in a plain window instead of leaving
// an invisible process behind. Closing it ends the program with 1 (the host reads `failed`).
void Startup::fail(const QString& why) {
    failure_ = why.isEmpty() ? QStringLiteral("The core library couldn't be started.") : why;
    qWarning("shell: %s", qPrintable(failure_));
    emit failedChanged();
    if (!window_) return;
    window_->setTitle(QStringLiteral("Vantrel"));
    window_->resize(720, 360);
    window_->show();
}

void Startup::configureWindow() {
    if (!window_) return;
    window_->resize(1440, 860);
    window_->setMinimumSize(QSize(960, 560));
    window_->setColor(Palette::instance()->bg());
    window_->setTitle(QStringLiteral("Vantrel"));
    watchWindow();
    placeAtStartup();
    setFullscreen(true);
    window_->requestActivate();
}

// The players' library is opened in the background a while after the first frame: opening it
// holds the dynamic loader's lock for about a tenth of a second, and whatever the first frames
// load or look up in the meantime would wait for it.
void Startup::preloadPlayerOnceShown() {
    if (!window_) return;
    connect(
        window_, &QQuickWindow::frameSwapped, this,
        [] { QTimer::singleShot(1500, [] { vt::player::preload_mpv(); }); },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
}

void Startup::placeAtStartup() {
    if (auto monitor = monitor_.resolve(vt::shell::allMonitors())) {
        placeOn(*monitor);
        return;
    }
    if (QScreen* screen = window_->screen()) {
        QRect area = screen->availableGeometry();
        QRect frame(QPoint(0, 0), window_->size().boundedTo(area.size()));
        frame.moveCenter(area.center());
        window_->setGeometry(frame);
    }
}

void Startup::placeOn(const vt::shell::Monitor& monitor) {
    if (window_) window_->setGeometry(vt::shell::placeOn(monitor));
}

void Startup::moveTo(const vt::shell::Monitor& monitor) {
    const bool wasFull = fullscreen_;
    if (wasFull) setFullscreen(false);
    placeOn(monitor);
    if (wasFull) setFullscreen(true);
}

void Startup::setFullscreen(bool on) {
    if (fullscreen_ != on) {
        fullscreen_ = on;
        emit fullscreenChanged();
    }
    if (!window_) return;
    // Without a window manager nobody acts on the full-screen state, so the window takes the
    // screen's area itself; its own size comes back when it leaves full screen.
    if (on) {
        if (!(window_->windowStates() & Qt::WindowFullScreen))
            normalGeometry_ = window_->geometry();
        if (QScreen* screen = window_->screen()) window_->setGeometry(screen->geometry());
        window_->showFullScreen();
    } else {
        const bool wasFull = window_->windowStates() & Qt::WindowFullScreen;
        window_->showNormal();
        if (wasFull && normalGeometry_.isValid()) window_->setGeometry(normalGeometry_);
    }
}

void Startup::bringToFront() {
    if (!window_) return;
    if (window_->windowStates() & Qt::WindowMinimized)
        window_->setWindowStates(window_->windowStates() & ~Qt::WindowMinimized);
    // show() would make a hidden or minimised window normal: full screen stays full screen.
    if (fullscreen_)
        setFullscreen(true);
    else
        window_->show();
    window_->raise();
    window_->requestActivate();
}

void Startup::watchWindow() {
    connect(window_, &QWindow::activeChanged, this, [this] {
        CoreBridge* core = CoreBridge::instance();
        if (window_->isActive()) {
            core->send(vt::names::cmd::plenwick_sync, QJsonObject{});
            core->send(vt::names::cmd::remotes_focus, QJsonObject{{"focused", true}});
        } else {
            core->send(vt::names::cmd::remotes_focus, QJsonObject{{"focused", false}});
        }
    });
    connect(window_, &QWindow::visibilityChanged, this, [this](QWindow::Visibility v) {
        if (v == QWindow::Hidden) return;
        const bool full = v == QWindow::FullScreen;
        if (full != fullscreen_) {
            fullscreen_ = full;
            emit fullscreenChanged();
        }
    });
}

void Startup::onHostInvoked(const QString& method, const QVariant& argument) {
    // A later start's "--play": played as this start's own option would have been.
    if (method == QLatin1String("play")) {
        if (argument.typeId() == QMetaType::QString && !argument.toString().isEmpty())
            runOption({LaunchOption::play, {argument.toString()}});
        return;
    }
    emit hostCall(method, argument);
}

void Startup::runOptions(const QStringList& arguments) {
    for (const LaunchOption& option : vt::shell::launchOptions(arguments)) {
        if (option.delayMs == 0)
            runOption(option);
        else // precise: a coarse timer may fire up to a twentieth early
            QTimer::singleShot(option.delayMs, Qt::PreciseTimer, this,
                               [this, option] { runOption(option); });
    }
}

void Startup::runOption(const LaunchOption& option) {
    Nav* nav = Nav::instance();
    const QString& value = option.values.value(0);
    switch (option.kind) {
    case LaunchOption::link:
        emit linkRequested(value);
        break;
    case LaunchOption::play:
        nav->push(
            nav->player(QJsonObject{{"url", value}, {"title", "Test stream"}},
                        QJsonObject{{"id", "test"}, {"type", "movie"}, {"name", "Test video"}},
                        QStringLiteral("test")));
        break;
    case LaunchOption::remoteKeys:
        runRemoteKeys(vt::shell::remoteKeySteps(value));
        break;
    case LaunchOption::tab:
        if (auto tab = tabNamed(value)) nav->setTab(*tab);
        break;
    case LaunchOption::games:
        if (vt::games::GamesRoute::isSection(value)) nav->push(new vt::games::GamesRoute(value));
        break;
    case LaunchOption::retroPlay:
        nav->push(new vt::games::GamesRoute(QStringLiteral("retro")));
        vt::games::RetroStore::of(vt::programEnv()).playTitled(value);
        break;
    case LaunchOption::retroGame:
        nav->push(new vt::games::GamesRoute(QStringLiteral("retro")));
        vt::games::RetroStore::of(vt::programEnv()).showDialogTitled(value);
        break;
    case LaunchOption::retroCheats:
        vt::games::RetroStore::of(vt::programEnv()).showCheatsTitled(value);
        break;
    case LaunchOption::pickEpisode:
        emit episodePickRequested({{"id", value}, {"type", "series"}, {"name", value}});
        break;
    case LaunchOption::details:
        nav->push(DetailsRoute::make(option.values[0], option.values[1], {}));
        break;
    case LaunchOption::settings:
        vt::settings::SettingsHolder::of(vt::programEnv()).setPendingName(value);
        emit optionRequested(option.kind, option.values);
        nav->setTab(AppTab::settings);
        break;
    default:
        emit optionRequested(option.kind, option.values);
        break;
    }
}

void Startup::runRemoteKeys(QList<vt::shell::RemoteKeyStep> steps) {
    if (steps.isEmpty()) return;
    const vt::shell::RemoteKeyStep step = steps.takeFirst();
    if (!step.command.isEmpty()) emit remoteKeyRequested(step.command);
    QTimer::singleShot(step.waitMs, this, [this, steps] { runRemoteKeys(steps); });
}
