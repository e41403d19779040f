#pragma once
// KeyPanelModel: one service key's panel, on the settings pages that hold one (the MDBList
// and Gemini panels of Integrations, the TMDB page). It asks the core for the key's status once
// when it starts and again after every save that went through; the set command stores a key
// (the core checks it with the service first) or, with an empty text, removes it. The key
// itself is held only by the page's text box and the one command that carries it.

#include "features/settings/settings_seams.h"

#include <QJsonObject>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace vt::settings {

// The fixed texts, commands and key page of one key panel.
struct KeyInfo {
    QString icon;
    QString title;
    QString withKey; // before and after the key's ending
    QString withKeyEnd;
    QString withoutKey;
    QString fieldLabel;
    QString fieldHint;
    QString addLabel;
    QString keyPage;
    QString statusCommand;
    QString setCommand;
    // Runs after a key was stored or removed, whether or not the panel is still shown.
    std::function<void()> afterSet = nullptr;
};

class KeyPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page it shows on")
    Q_PROPERTY(QString icon READ icon CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool hasKey READ hasKey NOTIFY keyChanged)
    Q_PROPERTY(QString headerLine READ headerLine NOTIFY keyChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY formChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY formChanged)
    Q_PROPERTY(QString error READ error NOTIFY formChanged)
    Q_PROPERTY(QString editLabel READ editLabel NOTIFY keyChanged)
    Q_PROPERTY(QString removeLabel READ removeLabel NOTIFY formChanged)
    Q_PROPERTY(QString saveLabel READ saveLabel NOTIFY formChanged)
    Q_PROPERTY(QString fieldLabel READ fieldLabel CONSTANT)
    Q_PROPERTY(QString fieldHint READ fieldHint CONSTANT)

  public:
    KeyPanelModel(CoreLink& core, OpenUrl openUrl, KeyInfo info, QObject* parent = nullptr);

    // Asks for the status; once.
    void start();

    QString icon() const { return info_.icon; }
    QString title() const { return info_.title; }
    bool hasKey() const;
    // Whether a status came in (a failed one leaves the panel as it was).
    bool answered() const { return status_.has_value(); }
    QString headerLine() const;
    bool editing() const { return editing_; }
    bool busy() const { return busy_; }
    QString error() const { return error_; }
    QString editLabel() const;
    QString removeLabel() const;
    QString saveLabel() const;
    QString fieldLabel() const { return info_.fieldLabel; }
    QString fieldHint() const { return info_.fieldHint; }
    QString keyPage() const { return info_.keyPage; }

    Q_INVOKABLE void edit();
    // Ends editing, clears the error and empties the field.
    Q_INVOKABLE void cancel();
    // Sends the key as typed (an empty one removes the stored key); nothing while busy.
    Q_INVOKABLE void save(const QString& key);
    Q_INVOKABLE void remove() { save(QString()); }
    Q_INVOKABLE bool openKeyPage() const { return openUrl_ && openUrl_(info_.keyPage); }

  signals:
    // The stored key as the core tells it (also its first status coming in).
    void keyChanged();
    // The form: editing, a save or removal running, its error and button labels.
    void formChanged();
    // A save went through: the field empties.
    void fieldCleared();

  private:
    // then runs once the status is in, before the panel tells what moved.
    void load(std::function<void()> then);
    // Emits the signal of each part whose values moved since it was last told.
    void tell();

    CoreLink& core_;
    OpenUrl openUrl_;
    KeyInfo info_;
    std::optional<QJsonObject> status_;
    bool editing_ = false;
    bool busy_ = false;
    QString error_;
    bool started_ = false;
    QVariantList keyTold_;
    QVariantList formTold_;
    Alive alive_ = makeAlive();
};

} // namespace vt::settings
