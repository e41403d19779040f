#include "folder_picker.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QUrl>
#include <QVariant>

namespace vt::downloads {
namespace {

// Hands one dialog's answer on once and then lets the dialog go; a child of the dialog.
class DialogAnswer : public QObject {
    Q_OBJECT
  public:
    DialogAnswer(QObject* dialog, FolderPicker::Done done)
        : QObject(dialog), dialog_(dialog), done_(std::move(done)) {}

  public slots:
    void accepted() {
        const QUrl url = dialog_->property("selectedFolder").toUrl();
        finish(url.isLocalFile() ? std::optional(url.toLocalFile()) : std::nullopt);
    }
    void rejected() { finish(std::nullopt); }

  private:
    void finish(std::optional<QString> folder) {
        if (!done_) return;
        FolderPicker::Done done = std::move(done_);
        done_ = nullptr;
        dialog_->deleteLater();
        done(std::move(folder));
    }

    QObject* dialog_;
    FolderPicker::Done done_;
};

class QuickFolderPicker final : public FolderPicker {
  public:
    explicit QuickFolderPicker(QObject* owner) : owner_(owner) {}

    void pick(const QString& acceptLabel, Done done) override {
        QQmlEngine* engine = owner_ ? qmlEngine(owner_) : nullptr;
        if (!engine) return done(std::nullopt);
        QQmlComponent component(engine);
        component.setData("import QtQuick.Dialogs\nFolderDialog {}\n", QUrl());
        QObject* dialog = component.createWithInitialProperties(
            {{"acceptLabel", acceptLabel}, {"title", QStringLiteral("Downloads folder")}});
        if (!dialog) return done(std::nullopt);
        // The dialog opens over the window of the item it belongs to.
        if (auto* item = qobject_cast<QQuickItem*>(owner_->parent())) dialog->setParent(item);
        auto* answer = new DialogAnswer(dialog, std::move(done));
        QObject::connect(dialog, SIGNAL(accepted()), answer, SLOT(accepted()));
        QObject::connect(dialog, SIGNAL(rejected()), answer, SLOT(rejected()));
        QMetaObject::invokeMethod(dialog, "open");
    }

  private:
    QPointer<QObject> owner_;
};

} // namespace

std::unique_ptr<FolderPicker> quickFolderPicker(QObject* owner) {
    return std::make_unique<QuickFolderPicker>(owner);
}

} // namespace vt::downloads

#include "folder_picker.moc"
