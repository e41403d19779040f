/*
 * Decides where a Back press and the focus go. goBack() offers the press to the pop-ups, the
 * interceptors, the page stack and the top menu in that order, and stops at the first that takes
 * it. Page changes arrive through Nav's changed signal and go on to the focus keeper as the
 * stack's sequence numbers. Views register their items by tab number; these are held as weak
 * pointers, so a deleted item reads as null and is tested for before use.
 */
#include "shell/shell.h"

#include "focus/focusnav.h"
#include "focus/inputmode.h"
#include "shell/nav.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QQuickWindow>
#include <algorithm>

// Members are built in the order the class declares them, so focus_ exists before log_ and
// popups_: its callbacks may run only after construction.
Shell::Shell(Nav& nav, QObject* parent)
    : QObject(parent), nav_(nav), wheelTimer_(this),
      focus_({[this] { return popupOpen(); }, [this] { return focusTopMenu(); },
              [this](const QString& line) {
                  if (log_) log_(line);
              }},
             this) {
    wheelTimer_.setSingleShot(true);
    wheelTimer_.setInterval(350);
    connect(&wheelTimer_, &QTimer::timeout, this, [this] {
        wheelActive_ = false;
        InputMode::instance()->setWheelActive(false);
        emit wheelActiveChanged();
    });
    // Connected before any view binds to Nav, so the focus is read before the pages change.
    connect(&nav_, &Nav::changed, this, &Shell::onNavChanged);
}

// Made on whatever thread asks first (the engine's loader thread, for the module's start-up
// functions); it lives on the interface thread and stays until the process ends.
Shell* Shell::instance() {
    // A static's initialiser runs once even when two threads ask together. The shell gets no
    // parent because moveToThread() refuses an object that has one.
    static Shell* shell = [] {
        auto* s = new Shell(*Nav::instance());
        if (QCoreApplication::instance()) s->moveToThread(QCoreApplication::instance()->thread());
        return s;
    }();
    return shell;
}

Shell* Shell::create(QQmlEngine*, QJSEngine*) {
    Shell* shell = instance();
    // Without this the QML engine could delete the object that instance() goes on handing out.
    QJSEngine::setObjectOwnership(shell, QJSEngine::CppOwnership);
    return shell;
}

void Shell::setRootNode(QQuickItem* node) {
    if (focus_.rootNode() == node) return;
    focus_.setRootNode(node);
    onNavChanged();
    emit rootNodeChanged();
}

void Shell::onNavChanged() {
    QList<qint64> seqs;
    for (AppRoute* route : nav_.stack())
        seqs << route->seq();
    focus_.pageChanged(seqs);
}

void Shell::setHomeBackdrop(const QString& url) {
    if (homeBackdrop_ == url) return;
    homeBackdrop_ = url;
    emit homeBackdropChanged();
}

void Shell::goBack() {
    if (closeTopPopup()) return;
    // An interceptor may add or remove interceptors while it runs, which could invalidate an
    // iterator into the map, so a copy is walked, highest id first.
    std::vector<Interceptor> copy;
    for (auto it = interceptors_.rbegin(); it != interceptors_.rend(); ++it)
        copy.push_back(it->second);
    for (auto& interceptor : copy)
        if (interceptor()) return;
    if (nav_.pop()) return;
    // focusTopMenu() is also false when the menu already has the focus; on the home tab the press
    // then ends here.
    if (focusTopMenu() || nav_.tab() == AppTab::home) return;
    nav_.setTab(AppTab::home);
    // The focus moves on a later pass of the event loop, once setTab() and the handlers it calls
    // directly have returned.
    QTimer::singleShot(0, this, [this] { focusTopMenu(); });
}

// Only asks the pop-up to close; its entry goes when removePopup() is called or the pop-up is
// destroyed.
bool Shell::closeTopPopup() {
    popups_.removeAll(nullptr);
    if (popups_.isEmpty()) return false;
    QMetaObject::invokeMethod(popups_.back(), "close");
    return true;
}

void Shell::closeAllPopups() {
    popups_.removeAll(nullptr);
    // Closing a pop-up may change popups_ or destroy another one, hence the copy and the null test
    // at each step.
    const auto all = popups_;
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (*it) QMetaObject::invokeMethod(*it, "close");
}

void Shell::addPopup(QObject* popup) {
    if (!popup || popups_.contains(popup)) return;
    popups_.append(popup);
    // QPointers are cleared before destroyed is emitted, so dropping the nulls drops this pop-up.
    connect(popup, &QObject::destroyed, this, [this] {
        popups_.removeAll(nullptr);
        emit popupsChanged();
    });
    emit popupsChanged();
}

void Shell::removePopup(QObject* popup) {
    if (popups_.removeAll(popup) > 0) emit popupsChanged();
}

int Shell::addBackInterceptor(Interceptor interceptor) {
    const int id = nextInterceptor_++;
    interceptors_.emplace(id, std::move(interceptor));
    return id;
}

void Shell::removeBackInterceptor(int id) {
    interceptors_.erase(id);
}

int Shell::addBackInterceptor(const QJSValue& fn) {
    return addBackInterceptor([fn]() mutable { return fn.isCallable() && fn.call().toBool(); });
}

QQuickItem* Shell::menuNode() const {
    auto it = menuNodes_.find(static_cast<int>(nav_.tab()));
    return it == menuNodes_.end() ? nullptr : it->second.data();
}

bool Shell::focusTopMenu() {
    if (nav_.top()->kind() != RouteKind::main) return false;
    QQuickItem* node = menuNode();
    if (!node || !node->window() || node->hasActiveFocus()) return false;
    // The menu lies behind a dialog or the update prompt that holds the focus.
    if (FocusNav::inModalLayer(node->window()->activeFocusItem())) return false;
    node->forceActiveFocus(Qt::OtherFocusReason);
    ++menuVisits_;
    emit menuVisitsChanged();
    return true;
}

void Shell::setArrivalFocus(int tab, QQuickItem* item) {
    arrivals_[tab] = item;
}

bool Shell::focusChosenTab() {
    if (nav_.top()->kind() != RouteKind::main) return false;
    auto it = arrivals_.find(static_cast<int>(nav_.tab()));
    QQuickItem* item = it == arrivals_.end() ? nullptr : it->second.data();
    if (!item || !item->window() || !item->isVisible() ||
        FocusNav::inModalLayer(item->window()->activeFocusItem()))
        return focusTopMenu();
    item->forceActiveFocus(Qt::OtherFocusReason);
    return true;
}

bool Shell::topMenuFocused() const {
    return std::any_of(menuNodes_.begin(), menuNodes_.end(),
                       [](const auto& n) { return n.second && n.second->hasActiveFocus(); });
}

void Shell::registerMenuNode(int tab, QQuickItem* node) {
    menuNodes_[tab] = node;
}

void Shell::unregisterMenuNode(int tab, QQuickItem* node) {
    auto it = menuNodes_.find(tab);
    // A new view may register for the tab before the old one leaves, so only the node still on
    // record is removed.
    if (it != menuNodes_.end() && it->second == node) menuNodes_.erase(it);
}

void Shell::wheelTick() {
    if (!wheelActive_) {
        wheelActive_ = true;
        // The controls read the flag through InputMode: hover paints nothing while it is set.
        InputMode::instance()->setWheelActive(true);
        emit wheelActiveChanged();
    }
    // Each tick restarts the wait: ticks at 0 and 300 ms keep the flag set until 650 ms.
    wheelTimer_.start();
}

double Shell::uiScale(double width, double height, double zoom) {
    const double z = std::clamp(zoom, 0.7, 1.8);
    // The tighter side decides: 2560 x 1080 at zoom 2 gives min(2, 1.5) x 1.8 = 2.7, and 640 x 360
    // at zoom 0.7 gives 0.35, raised to 0.6.
    return std::clamp(std::min(width / 1280.0, height / 720.0) * z, 0.6, 3.5);
}

void Shell::setCanvasScale(double scale) {
    if (scale <= 0 || scale == canvasScale_) return;
    canvasScale_ = scale;
    emit canvasScaleChanged();
}
