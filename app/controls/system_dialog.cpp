#include "system_dialog.h"

#include <QByteArray>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QUrl>
#include <QVariant>

namespace vt::controls {
namespace {

// Hands one dialog's answer on once and then lets the dialog go; a child of the dialog.
class DialogAnswer : public QObject {
    Q_OBJECT
  public:
    DialogAnswer(QObject* dialog, QByteArray resultProperty, DialogDone done)
        : QObject(dialog), dialog_(dialog), resultProperty_(std::move(resultProperty)),
          done_(std::move(done)) {}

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
        done(std::move(file));
    }

    QObject* dialog_;
    QByteArray resultProperty_;
    DialogDone done_;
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
    if (auto* item = qobject_cast<QQuickItem*>(owner->parent())) dialog->setParent(item);
    auto* answer = new DialogAnswer(dialog, resultProperty, std::move(done));
    QObject::connect(dialog, SIGNAL(accepted()), answer, SLOT(accepted()));
    QObject::connect(dialog, SIGNAL(rejected()), answer, SLOT(rejected()));
    QMetaObject::invokeMethod(dialog, "open");
}

} // namespace vt::controls

#include "system_dialog.moc"
