#include "controls/rail_focus.h"

#include "focus/focusnav.h"

#include <QQuickWindow>

namespace vt::controls {

namespace {

// How long an entry waits for a page still being made: 50 tries, 40 ms apart.
constexpr int kTries = 50;
constexpr int kRetryMs = 40;

// The rail item that holds the item, or nothing.
QQuickItem* railEntry(QQuickItem* rail, QQuickItem* item) {
    for (QQuickItem* p = item; p && p != rail; p = p->parentItem())
        if (p->property("railEntry").toBool()) return p;
    return nullptr;
}

} // namespace

RailFocus::RailFocus(QObject* parent) : QObject(parent) {
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &RailFocus::tryEnter);
}

RailFocus::~RailFocus() {
    if (page_) {
        page_->setProperty("focusExitLeft", QVariant());
        page_->setProperty("focusColumn", QVariant());
    }
    if (rail_) {
        rail_->setProperty("focusMover", QVariant());
        rail_->setProperty("focusColumn", QVariant());
    }
}

void RailFocus::setRail(QQuickItem* rail) {
    if (rail == rail_) return;
    if (rail_) {
        rail_->setProperty("focusMover", QVariant());
        rail_->setProperty("focusColumn", QVariant());
    }
    rail_ = rail;
    // The rail's moves come here from every source (focus moves' focusMover); up and down stay
    // on their side (focus moves' focusColumn).
    if (rail_) {
        rail_->setProperty("focusMover", QVariant::fromValue<QObject*>(this));
        rail_->setProperty("focusColumn", true);
    }
    emit changed();
}

void RailFocus::setPage(QQuickItem* page) {
    if (page == page_) return;
    if (page_) {
        page_->removeEventFilter(this);
        page_->setProperty("focusExitLeft", QVariant());
        page_->setProperty("focusColumn", QVariant());
    }
    page_ = page;
    // Down off a page's last row stays on the page (it scrolls, or nothing moves): a rail item
    // diagonally below is never the next row.
    if (page_) page_->setProperty("focusColumn", true);
    nameExit();
    emit changed();
}

void RailFocus::setCurrent(QQuickItem* item) {
    if (item == current_) return;
    if (current_) disconnect(current_, &QObject::destroyed, this, nullptr);
    current_ = item;
    // The page never names an item that is gone (a delegate the rail's view made anew).
    if (current_)
        connect(current_, &QObject::destroyed, this, [this] {
            if (page_) page_->setProperty("focusExitLeft", QVariant());
        });
    nameExit();
    emit changed();
}

QQuickItem* RailFocus::focused() const {
    QQuickItem* any = page_ ? page_.data() : rail_.data();
    return any && any->window() ? any->window()->activeFocusItem() : nullptr;
}

bool RailFocus::moveFrom(QQuickItem* from, int direction) {
    if (direction != FocusNav::Right || !rail_ || !rail_->isAncestorOf(from)) return false;
    // A control of the rail beside it (a search box's clear button) comes first.
    QQuickItem* beside = FocusNav::nearest(from, FocusNav::Right);
    if (beside && rail_->isAncestorOf(beside)) return false;
    return right();
}

bool RailFocus::right() {
    QQuickItem* entry = railEntry(rail_, focused());
    if (entry && entry != current_ && opensOnRight_) {
        // Its activation opens its page and asks for the entry.
        QMetaObject::invokeMethod(entry, "activate");
        return true;
    }
    enter();
    return true;
}

void RailFocus::nameExit() {
    if (page_) page_->setProperty("focusExitLeft", QVariant::fromValue(current_.data()));
}

void RailFocus::enter() {
    asker_ = focused();
    tries_ = 0;
    retry_.stop();
    // After the page the activation opened has been made.
    QMetaObject::invokeMethod(this, &RailFocus::tryEnter, Qt::QueuedConnection);
}

void RailFocus::tryEnter() {
    if (!page_ || !page_->window()) return;
    // The user moved on (or a dialog opened) while the page was being made: theirs.
    if (focused() != asker_) return;
    if (FocusNav::enter(page_)) {
        asker_ = nullptr;
        return;
    }
    if (++tries_ < kTries) retry_.start(kRetryMs);
}

} // namespace vt::controls
