#pragma once
// TmdbSettingsModel: the TMDB key page, a key panel (KeyPanelModel) on "tmdb.status" and
// "tmdb.setKey" with the page's own texts: "Checking…" until the first status is in, and the
// note, which follows whether the PC is signed in to its Vantrel account.

#include "features/settings/key_panel_model.h"
#include "features/settings/settings_seams.h"

#include <QJsonObject>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace vt::settings {

class TmdbSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool connected READ connected NOTIFY keyChanged)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY keyChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY formChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY formChanged)
    Q_PROPERTY(QString error READ error NOTIFY formChanged)
    Q_PROPERTY(QString saveLabel READ saveLabel NOTIFY formChanged)
    Q_PROPERTY(QString removeLabel READ removeLabel NOTIFY formChanged)
    Q_PROPERTY(QString addLabel READ addLabel NOTIFY keyChanged)
    Q_PROPERTY(QString keyPage READ keyPage CONSTANT)
    Q_PROPERTY(QString fieldHint READ fieldHint CONSTANT)
    Q_PROPERTY(QString note READ note NOTIFY noteChanged)

  public:
    using Refresh = std::function<void()>;

    explicit TmdbSettingsModel(QObject* parent = nullptr);
    // refreshCollections runs after a key was stored or removed (the rails depend on TMDB).
    TmdbSettingsModel(CoreLink& core, Refresh refreshCollections, QString site,
                      OpenUrl openUrl = nullptr, QObject* parent = nullptr);

    // Asks for the status; once.
    Q_INVOKABLE void start();

    bool connected() const { return key_.hasKey(); }
    QString statusLine() const;
    bool editing() const { return key_.editing(); }
    bool busy() const { return key_.busy(); }
    QString error() const { return key_.error(); }
    QString saveLabel() const { return key_.saveLabel(); }
    QString removeLabel() const { return key_.removeLabel(); }
    QString addLabel() const { return key_.editLabel(); }
    QString keyPage() const { return key_.keyPage(); }
    QString fieldHint() const { return key_.fieldHint(); }
    QString note() const;

    Q_INVOKABLE void edit() { key_.edit(); }
    Q_INVOKABLE void cancel() { key_.cancel(); }
    // Sends the text exactly as typed; nothing while a save runs.
    Q_INVOKABLE void save(const QString& key) { key_.save(key); }
    Q_INVOKABLE void remove() { key_.remove(); }
    // "Get a key": TMDB's key page in the browser.
    Q_INVOKABLE bool openKeyPage() const { return key_.openKeyPage(); }

  signals:
    // The stored key as the core tells it, and the button that adds or changes it.
    void keyChanged();
    // The key form: editing, a save or removal running, its error and button labels.
    void formChanged();
    // The note, which follows the Vantrel account.
    void noteChanged();
    // A save went through: the key box empties.
    void fieldCleared();

  private:
    // Emits the signal of each part whose values moved since it was last told.
    void tell();

    CoreLink& core_;
    QString site_;
    KeyPanelModel key_;
    bool started_ = false;
    QVariantList keyTold_;
    QVariantList formTold_;
    QString noteTold_;
    Alive alive_ = makeAlive();
};

} // namespace vt::settings
