/*
 * Moves a live session's one picture between the full view and the mini slot, and puts the
 * window's fullscreen state back afterwards. Whether the view is mini is not stored but read from
 * the navigation, by comparing the slot's route with the session's. Changes of the slot come back
 * through slotChanged(), which started() registers.
 */
#include "features/livetv/player/live_views.h"

#include "features/livetv/player/live_overlay.h"
#include "features/livetv/player/live_session.h"
#include "features/player/movable_picture.h"
#include "frame/app_route.h"

#include <QPointer>

namespace vt::livetv {

LiveViews::LiveViews(LiveSession& session)
    : QObject(&session), s_(session),
      picture_(new player::MovablePicture(QStringLiteral("livePicture"), this)) {}

void LiveViews::started() {
    s_.env().nav.followMini(miniSlot::live, this, [this] { slotChanged(); });
}

void LiveViews::closed() {
    picture_->release();
    restoreFullscreen();
}

void LiveViews::restoreFullscreen() {
    // fullscreenChanged() fills startedFullscreen_ when it is still empty, so the dereference has
    // a value.
    if (fullscreenChanged()) s_.env().host.setFullscreen(*startedFullscreen_);
}

bool LiveViews::atTop() const {
    return s_.isOpen() && s_.env().nav.isTop(s_.routeSeq());
}

bool LiveViews::onTop() const {
    return atTop() && !mini();
}

bool LiveViews::startedFullscreen() {
    // Taken at its first use, so that first use never changes the window.
    if (!startedFullscreen_) startedFullscreen_ = s_.env().host.fullscreen();
    return *startedFullscreen_;
}

bool LiveViews::fullscreenChanged() {
    const bool started = startedFullscreen();
    return s_.env().host.fullscreen() != started;
}

void LiveViews::toMini() {
    s_.overlay().leaveForMini();
    restoreFullscreen();
    s_.env().nav.showTab(AppTab::live);
    // Parked before the navigation changes, so the picture is held while neither view has it.
    parkSurface();
    s_.env().nav.enterMini(miniSlot::live, s_.routeSeq());
}

void LiveViews::slotChanged() {
    if (!s_.isOpen()) return;
    emit miniChanged();
    if (!mini() && s_.env().nav.isTop(s_.routeSeq())) {
        s_.overlay().poke();
        QPointer<LiveViews> self(this);
        // Waits for a frame, and checks again afterwards because the session may have closed
        // meanwhile.
        s_.env().clock.afterFrame([self] {
            if (self && self->s_.isOpen()) emit self->focusRequested();
        });
    }
}

void LiveViews::leave() {
    if (s_.isOpen() && s_.env().nav.isTop(s_.routeSeq())) s_.env().nav.pop();
}

void LiveViews::exitMini() {
    if (!s_.isOpen() || !mini()) return;
    parkSurface();
    s_.env().nav.exitMini(miniSlot::live);
}

void LiveViews::closeMini() {
    if (s_.isOpen() && mini()) s_.env().nav.closeMini(miniSlot::live);
}

void LiveViews::attachSurface(QQuickItem* container) {
    if (s_.isOpen() && s_.mediaPlayer())
        picture_->attach(container, s_.mediaPlayer()->surfaceSource());
}

void LiveViews::parkSurface() {
    picture_->park();
}

bool LiveViews::mini() const {
    const AppRoute* slot = s_.env().nav.miniRoute(miniSlot::live);
    // Another session's route may hold the slot, so the sequence numbers must match.
    return slot && slot->seq() == s_.routeSeq();
}

void LiveViews::setMiniActive(bool active) {
    if (miniActive_ == active) return;
    miniActive_ = active;
    emit miniChanged();
}

} // namespace vt::livetv
