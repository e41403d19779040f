/*
 * Creates the QML folder picker, shows it over the window and reports one result through a
 * callback. pickFolder() builds the item in two phases, setting its properties and connections
 * before completion, and gives it a PickerAnswer child that turns its accepted or rejected signal
 * into the single call of done. Failures to open call done with nothing, before pickFolder()
 * returns.
 */
#include "controls/pick_folder.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>

namespace vt::controls {
namespace {

// Hands the picker's answer on once and lets the picker go; a child of the picker.
class PickerAnswer : public QObject {
    Q_OBJECT
  public:
    PickerAnswer(QQuickItem* picker, FolderDone done, QQuickItem* opener)
        : QObject(picker), picker_(picker), done_(std::move(done)), opener_(opener) {}

  public slots:
    void accepted() {
        const QUrl url = picker_->property("selectedFolder").toUrl();
        finish(url.isLocalFile() ? std::optional(url.toLocalFile()) : std::nullopt);
    }
    void rejected() { finish(std::nullopt); }

  private:
    // Clearing done_ first makes a second signal a no-op. Deletion is deferred because this runs
    // inside the picker's own signal, and deleting the picker also deletes this child. The
    // callback comes last, so any focus it sets is not overridden by the return to the opener.
    void finish(std::optional<QString> folder) {
        if (!done_) return;
        FolderDone done = std::move(done_);
        done_ = nullptr;
        // Gone at once: its rows neither show nor hold the focus while it waits to be deleted.
        picker_->setVisible(false);
        picker_->deleteLater();
        if (opener_ && opener_->isVisible() && opener_->isEnabled() && !opener_->hasActiveFocus())
            opener_->forceActiveFocus();
        done(std::move(folder));
    }

    QQuickItem* picker_;
    FolderDone done_;
    // Guarded, since the opener can be destroyed while the picker is open; picker_ needs no guard
    // because it owns this object.
    QPointer<QQuickItem> opener_;
};

QQuickItem* dialogLayer(QQuickItem* item) {
    for (QQuickItem* p = item; p; p = p->parentItem())
        if (p->property("dialogLayer").toBool()) return p;
    // Needs an item that is in a window, which pickFolder() checks beforehand.
    return item->window()->contentItem();
}

} // namespace

void pickFolder(QObject* owner, const FolderRequest& request, FolderDone done) {
    QQmlEngine* engine = owner ? qmlEngine(owner) : nullptr;
    auto* item = owner ? qobject_cast<QQuickItem*>(owner->parent()) : nullptr;
    if (!engine || !item || !item->window()) return done(std::nullopt);
    QQmlComponent component(engine);
    component.setData("import Vantrel\nFolderPicker {}\n", QUrl());
    QQmlContext* context = qmlContext(owner);
    QObject* made = component.beginCreate(context ? context : engine->rootContext());
    auto* picker = qobject_cast<QQuickItem*>(made);
    if (!picker) {
        // Covers both a failed creation, where made is null, and a root object that isn't an item.
        delete made;
        qWarning("controls: the folder picker could not be made: %s",
                 qPrintable(component.errorString()));
        return done(std::nullopt);
    }
    picker->setObjectName(request.objectName);
    picker->setProperty("title", request.title);
    picker->setProperty("acceptLabel", request.acceptLabel);
    picker->setProperty("startFolder", request.start);
    picker->setParentItem(dialogLayer(item));
    // It goes with the screen that asked.
    picker->setParent(item);
    // Read before completeCreate(), while the focus is still where the user left it.
    QQuickItem* opener = item->window()->activeFocusItem();
    auto* answer = new PickerAnswer(picker, std::move(done), opener);
    QObject::connect(picker, SIGNAL(accepted()), answer, SLOT(accepted()));
    QObject::connect(picker, SIGNAL(rejected()), answer, SLOT(rejected()));
    component.completeCreate();
}

} // namespace vt::controls

#include "pick_folder.moc"
