/*
 * Keeps a single player surface and moves it between the views that show it. attach() makes the
 * surface on first use and afterwards gives it a new parent, park() hides it under the window's
 * root item between views, and release(), also run by the destructor, lets it go.
 */
#include "features/player/movable_picture.h"

#include "features/player/player_surface.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <memory>

namespace vt::player {

MovablePicture::MovablePicture(QString name, QObject* parent)
    : QObject(parent), name_(std::move(name)) {}

MovablePicture::~MovablePicture() {
    release();
}

void MovablePicture::attach(QQuickItem* container, QObject* source) {
    if (!container) return;
    if (!container->window()) {
        // Out of a window the item would lose its render context: it moves once the view shows.
        auto pending = std::make_shared<QMetaObject::Connection>();
        // The container or the source may be destroyed during the wait. The guarded pointers then
        // turn null, and attach() returns at once for a null container.
        QPointer<QQuickItem> target = container;
        QPointer<QObject> from = source;
        *pending = connect(container, &QQuickItem::windowChanged, this,
                           [this, target, from, pending](QQuickWindow* window) {
                               if (!window) return;
                               // The shared handle lets the handler remove itself once a real
                               // window arrives, so the picture is attached only once for this
                               // wait.
                               QObject::disconnect(*pending);
                               attach(target, from);
                           });
        return;
    }
    if (!item_) {
        auto* surface = new PlayerSurface();
        surface->setParent(this);
        surface->setObjectName(name_);
        // The source is set only when the surface is made; later calls move the same surface and
        // keep its source.
        surface->setSource(source);
        item_ = surface;
    }
    // park() hides the item, so it is shown again before the early return for an unchanged parent.
    item_->setVisible(true);
    if (item_->parentItem() == container) return;
    for (const QMetaObject::Connection& c : fit_)
        QObject::disconnect(c);
    item_->setParentItem(container);
    item_->setPosition({0, 0});
    item_->setSize(container->size());
    QPointer<QQuickItem> item = item_;
    // The parent check keeps a container the picture has already left from resizing it.
    auto fit = [item, container] {
        if (item && item->parentItem() == container) item->setSize(container->size());
    };
    fit_ = {connect(container, &QQuickItem::widthChanged, item_, fit),
            connect(container, &QQuickItem::heightChanged, item_, fit)};
    item_->update();
}

void MovablePicture::park() {
    // An item that leaves the window loses its renderer, and libmpv turns the video off for
    // good when its render context is freed.
    if (!item_ || !item_->window()) return;
    QQuickItem* root = item_->window()->contentItem();
    if (item_->parentItem() == root) return;
    for (const QMetaObject::Connection& c : fit_)
        QObject::disconnect(c);
    fit_.clear();
    item_->setVisible(false);
    item_->setParentItem(root);
}

void MovablePicture::release() {
    if (!item_) return;
    // deleteLater() leaves the surface alive until the event loop runs, so it is cut off from its
    // source first. With item_ null, a second release() does nothing and the next attach() makes a
    // new surface.
    item_->setProperty("source", QVariant::fromValue<QObject*>(nullptr));
    item_->setParentItem(nullptr);
    item_->deleteLater();
    item_ = nullptr;
}

} // namespace vt::player
