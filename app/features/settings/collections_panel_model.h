#pragma once
// CollectionsPanelModel: the collections panel of the Home layout page. What it lists is the
// Collections model's last "collections.list" reply; each change is a command the panel awaits,
// then a refresh of that model that it awaits too. A failed switch or removal ends there,
// without a refresh and without a message; a failed import shows the core's sentence.
//
// QML: builtinOn, builtinSubtitle, packs ([{id, title, subtitle}]), busy, importLabel, message,
// messageIsError, start(), toggleBuiltin(), remove(id), importText(text); fieldCleared() when
// an import succeeded.

#include "features/settings/settings_seams.h"

#include <QJsonObject>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vt::collections {
class Collections;
}

namespace vt::settings {

class CollectionsPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool builtinOn READ builtinOn NOTIFY listChanged)
    Q_PROPERTY(QString builtinSubtitle READ builtinSubtitle NOTIFY listChanged)
    Q_PROPERTY(QVariantList packs READ packs NOTIFY listChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString importLabel READ importLabel NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool messageIsError READ messageIsError NOTIFY changed)

  public:
    explicit CollectionsPanelModel(QObject* parent = nullptr);
    CollectionsPanelModel(CoreLink& core, collections::Collections& collections,
                          QObject* parent = nullptr);

    // Refreshes the Collections model once; once.
    Q_INVOKABLE void start();

    bool builtinOn() const;
    QString builtinSubtitle() const;
    QVariantList packs() const;
    bool busy() const { return busy_; }
    QString importLabel() const;
    QString message() const { return message_; }
    bool messageIsError() const { return messageIsError_; }

    Q_INVOKABLE void toggleBuiltin();
    Q_INVOKABLE void remove(const QString& packId);
    // Nothing for a blank text or while an import runs.
    Q_INVOKABLE void importText(const QString& text);

  signals:
    void listChanged();
    void changed();
    void fieldCleared();

  private:
    QJsonObject state() const;
    // Calls the command and, when it succeeded, refreshes the list.
    void change(const char* command, const QJsonObject& args);

    CoreLink& core_;
    collections::Collections& collections_;
    bool started_ = false;
    bool busy_ = false;
    QString message_;
    bool messageIsError_ = false;
    Alive alive_ = makeAlive();
};

} // namespace vt::settings
