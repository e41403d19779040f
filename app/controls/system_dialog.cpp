#include "controls/system_dialog.h"

#include <QByteArray>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>
#include <QVariant>

namespace vt::controls {
namespace {

// Hands one dialog's answer on once and then lets the dialog go; a child of the dialog.
class DialogAnswer : public QObject {
    Q_OBJECT
  public:
    DialogAnswer(QObject* dialog, QByteArray resultProperty, DialogDone done, QQuickItem* opener)
        : QObject(dialog), dialog_(dialog), resultProperty_(std::move(resultProperty)),
          done_(std::move(done)), opener_(opener) {}

  public slots:
    void accepted() {
        const QUrl url = dialog_->property(resultProperty_.constData()).toUrl();
        finish(url.isLocalFile() ? std::optional(url.toLocalFile()) : std::nullopt);
    }
    void rejected() { finish(std::nullopt); }

  private:
    void finish(std::optional<QString> file) {
        if (!done_) return;
        DialogDone done = std::move(done_);
        done_ = nullptr;
        dialog_->deleteLater();
        // A dialog drawn in the window took the focus, and being modal nothing else could; it
        // goes back to the control that opened the dialog, when that still shows.
        if (opener_ && opener_->isVisible() && opener_->isEnabled() && !opener_->hasActiveFocus())
            opener_->forceActiveFocus();
        done(std::move(file));
    }

    QObject* dialog_;
    QByteArray resultProperty_;
    DialogDone done_;
    QPointer<QQuickItem> opener_;
};

} // namespace

void openSystemDialog(QObject* owner, const char* type, const QVariantMap& properties,
                      const char* resultProperty, DialogDone done) {
    QQmlEngine* engine = owner ? qmlEngine(owner) : nullptr;
    if (!engine) return done(std::nullopt);
    QQmlComponent component(engine);
    component.setData("import QtQuick.Dialogs\n" + QByteArray(type) + " {}\n", QUrl());
    QObject* dialog = component.createWithInitialProperties(properties);
    if (!dialog) return done(std::nullopt);
    // The dialog opens over the window of the item it belongs to.
    if (auto* item = qobject_cast<QQuickItem*>(owner->parent())) {
        dialog->setParent(item);
        // Made outside the item, the dialog found no window of its own: Qt Quick Dialogs' own
        // dialog, shown where the desktop has none, opens only over a window it is given.
        if (item->window() && !dialog->property("parentWindow").value<QObject*>())
            dialog->setProperty("parentWindow", QVariant::fromValue(item->window()));
    }
    QQuickItem* opener = nullptr;
    if (auto* item = qobject_cast<QQuickItem*>(owner->parent()); item && item->window())
        opener = item->window()->activeFocusItem();
    auto* answer = new DialogAnswer(dialog, resultProperty, std::move(done), opener);
    QObject::connect(dialog, SIGNAL(accepted()), answer, SLOT(accepted()));
    QObject::connect(dialog, SIGNAL(rejected()), answer, SLOT(rejected()));
    QMetaObject::invokeMethod(dialog, "open");
}

} // namespace vt::controls

#include "system_dialog.moc"
