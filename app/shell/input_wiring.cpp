#include "shell/input_wiring.h"

#include "focus/focusnav.h"
#include "focus/inputmode.h"
#include "shell/companion_wiring.h"
#include "shell/feature_root.h"
#include "shell/nav.h"
#include "shell/shell.h"
#include "shell/startup.h"
#include "state/appstate.h"
#include "state/texts.h"
#include "theme/palette.h"
#include "theme/themes.h"

#include <QCursor>
#include <QDateTime>
#include <QGuiApplication>
#include <QJSEngine>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace vt::input {
namespace {

// The web domain of the account service, shown by the update texts.
constexpr const char* serviceDomain = "plenwick.app";

std::optional<Direction> arrowDirection(int key) {
    switch (key) {
    case Qt::Key_Up:
        return Direction::up;
    case Qt::Key_Down:
        return Direction::down;
    case Qt::Key_Left:
        return Direction::left;
    case Qt::Key_Right:
        return Direction::right;
    default:
        return std::nullopt;
    }
}

} // namespace

InputWiring* InputWiring::instance() {
    static InputWiring* wiring = new InputWiring();
    return wiring;
}

namespace {

// The pointer over any of the program's windows (the mini window's, a dialog's). A watch of
// its own: the application's filters run before a window's, and the keys must reach the
// window's filters (the screensaver's among them) in their order.
class PointerWatch : public QObject {
  public:
    PointerWatch(RemoteInput& input, QObject* parent) : QObject(parent), input_(input) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseMove && watched->isWindowType())
            input_.pointerMoved(static_cast<QMouseEvent*>(event)->globalPosition());
        return false;
    }

  private:
    RemoteInput& input_;
};

} // namespace

InputWiring::InputWiring()
    : QObject(QCoreApplication::instance()),
      env_(programEnv()), parts_{*Shell::instance(), *Startup::instance(), *Nav::instance(),
                                 *AppState::instance(), env_} {
    shell_ = shellAdapter(parts_, dialogs_);
    focus_ = std::make_unique<QuickFocus>(nullptr);
    focus_->setPlace([this](QQuickItem* node) { return parts_.shell.focusPlace(node); });
    focus_->follower().setBusy([this] { return parts_.shell.pageFocus().restoring(); });
    linkActions_ = linkActions(parts_);
    alertActions_ = alertActions(parts_);
    power_ = vt::platform::systemPower();
    notifier_ = std::make_unique<alerts::DBusNotifier>();
    input_ = std::make_unique<RemoteInput>(env_.clock, env_.core, *shell_, *focus_);
    links_ = std::make_unique<links::LinkOpener>(env_.core, *linkActions_);
    alerts_ = std::make_unique<alerts::EpisodeAlerts>(env_.core, *notifier_, *alertActions_);
    updates_ = std::make_unique<updates::UpdateModel>(
        env_.core, env_.clock,
        [](qint64 ms) { return vt::texts::relativeTime(ms, QDateTime::currentMSecsSinceEpoch()); },
        [this] {
            if (QQuickWindow* w = this->window()) w->close();
        },
        QString::fromLatin1(serviceDomain));
    profileMenu_ = std::make_unique<profiles::ProfileMenuModel>(*power_);
    input_->setLinkOpener([this](const QString& link) { links_->open(link); });

    auto inUse = [this] {
        InputMode::instance()->setRemoteInUse(input_->remoteInUse() || input_->padInUse());
    };
    connect(input_.get(), &RemoteInput::remoteInUseChanged, this, inUse);
    connect(input_.get(), &RemoteInput::padInUseChanged, this, inUse);
    // The pointer rests where it is at the start until it moves, over any of the program's
    // windows (the mini window's, a dialog's): the application's events tell.
    input_->restPointer(QCursor::pos());
    qApp->installEventFilter(new PointerWatch(*input_, this));
    InputMode::instance()->setPointerResting(input_->pointerResting());
    connect(input_.get(), &RemoteInput::pointerRestingChanged, this,
            [this] { InputMode::instance()->setPointerResting(input_->pointerResting()); });

    Startup* startup = &parts_.startup;
    connect(startup, &Startup::inputStarting, this, &InputWiring::startInput);
    connect(startup, &Startup::servicesStarting, this, &InputWiring::startServices);
    connect(startup, &Startup::hostCall, input_.get(), &RemoteInput::appCommand);
    connect(startup, &Startup::linkRequested, this,
            [this](const QString& link) { links_->open(link); });
    connect(startup, &Startup::remoteKeyRequested, this,
            [this](const QString& command) { input_->runByName(command, "remote"); });
    connect(&parts_.shell, &Shell::rootNodeChanged, this, &InputWiring::attachOverlays);
    followCover();
    attachOverlays();
}

// The notice, pad hints, pointer hider, update prompt and input's dialogs go over the
// application root as soon as it announces itself.
void InputWiring::attachOverlays() {
    QQuickItem* root = parts_.shell.rootNode();
    QQmlEngine* engine = root ? qmlEngine(root) : nullptr;
    if (!engine || (overlays_ && overlays_->parentItem() == root)) return;
    if (overlays_) overlays_->deleteLater();
    QQmlComponent component(engine);
    component.setData("import Vantrel\nInputOverlays {}\n", QUrl());
    QObject* made = component.beginCreate(qmlContext(root));
    overlays_ = qobject_cast<QQuickItem*>(made);
    if (!overlays_) {
        delete made;
        qWarning("input: the overlays could not be made: %s", qPrintable(component.errorString()));
        return;
    }
    overlays_->setParentItem(root);
    overlays_->setParent(root);
    overlays_->setZ(1000);
    component.completeCreate();
    watch(window());
}

QQuickWindow* InputWiring::window() const {
    return shell::programWindow();
}

void InputWiring::startInput() {
    input_->start();
    watch(window());
}

void InputWiring::startServices() {
    // The palette follows "theme" and "trueBlack" from here on. The window icon is only
    // rewritten when the theme changes, so the first theme's icon is set here.
    Themes* themes = Themes::instance();
    themes->start();
    if (QGuiApplication::windowIcon().isNull()) {
        if (auto set = themes->setIcon(Palette::instance()->theme().id); !set)
            qWarning("input: the window has no icon: %s", qPrintable(set.error()));
    }
    alerts_->start();
    updates_->start();
    shell::startCompanion();
}

QQuickWindow* InputWiring::watchedQuick() const {
    return qobject_cast<QQuickWindow*>(watched_.data());
}

void InputWiring::watch(QQuickWindow* w) {
    if (!w || w == watched_.data()) return;
    if (QQuickWindow* old = watchedQuick()) {
        old->removeEventFilter(this);
        old->contentItem()->removeEventFilter(this);
    }
    watched_ = w;
    focus_->setWindow(w);
    w->installEventFilter(this);
    w->contentItem()->installEventFilter(this);
}

// The update prompt stays away from the players and the mini players.
void InputWiring::followCover() {
    Nav* nav = &parts_.nav;
    auto update = [this, nav] {
        AppRoute* top = nav->top();
        const bool player = top->kind() == RouteKind::player || top->kind() == RouteKind::live;
        updates_->setCovered(player || nav->pip() || nav->livePip());
    };
    connect(nav, &Nav::changed, this, update);
    connect(nav, &Nav::pipChanged, this, update);
    connect(nav, &Nav::livePipChanged, this, update);
    update();
}

namespace {

// The item of the Popup that holds item (item itself when it is one), or nothing.
QQuickItem* popupItemOf(QQuickItem* item) {
    for (; item; item = item->parentItem())
        if (item->inherits("QQuickPopupItem")) return item;
    return nullptr;
}

} // namespace

bool InputWiring::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == watched_.data()) {
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        const KeyInput input{key->key(),
                             type == QEvent::KeyPress,
                             key->isAutoRepeat(),
                             key->modifiers().testFlag(Qt::ShiftModifier),
                             !text.isEmpty() && text.front().isPrint(),
                             text,
                             static_cast<int>(key->modifiers())};
        if (input_->handleKey(input)) return true;
        const auto arrow = arrowDirection(key->key());
        if (!arrow || type != QEvent::KeyPress) return false;
        QQuickWindow* window = watchedQuick();
        if (!window) return false;
        QQuickItem* focused = window->activeFocusItem();
        if (!focused || focused == window->contentItem()) {
            input_->directionalRequest(*arrow); // nothing holds the focus to take the key
            return true;
        }
        // The focused control may take the arrow itself (a caret, a screen's own keys); the
        // router moves the focus, at most once a frame while it is held, for one that it doesn't.
        // A pop-up (a Popup's item) takes every key its controls leave, so the arrow is caught
        // there before it would be lost.
        if (QQuickItem* popup = popupItemOf(focused)) popup->installEventFilter(this);
        return false;
    }
    // An arrow that no control took reaches the window's content item, or the pop-up's item.
    QQuickWindow* window = watchedQuick();
    auto* item = qobject_cast<QQuickItem*>(watched);
    if (window && type == QEvent::KeyPress &&
        (watched == window->contentItem() || (item && item == popupItemOf(item)))) {
        if (const auto arrow = arrowDirection(static_cast<QKeyEvent*>(event)->key())) {
            input_->directionalRequest(*arrow);
            return true;
        }
    }
    return false;
}

} // namespace vt::input

namespace {

// Input listens from the start-up's input step on, before the root view loads.
void installInput() {
    QObject::connect(Startup::instance(), &Startup::inputStarting, Startup::instance(),
                     [] { vt::input::InputWiring::instance()->startInput(); });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installInput)
