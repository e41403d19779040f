#pragma once
// CheatEditorModel: the cheat editor's state for one system and emulator: the kinds of code the
// system takes (chips only with more than one), the chosen kind (detected once from the code the
// editor was opened with, else the first), the description and code as typed, and the texts
// the dialog shows: the title, the explanation, the code field's label and hint, and the format
// line or the warning. result() is the editor's answer (a CheatEdit as a map).
//
// QML: CheatEditorModel { system; emulator; editing; desc; code } then kinds, kind, title,
// line, codeLabel, codeHint, formatLine, valid, canSave, enabled, result(), removal().

#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace vt::games {

class CheatEditorModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // What the editor is for, and its texts.
    Q_PROPERTY(QString system READ system WRITE setSystem NOTIFY purposeChanged)
    Q_PROPERTY(QString emulator READ emulator WRITE setEmulator NOTIFY purposeChanged)
    Q_PROPERTY(bool editing READ editing WRITE setEditing NOTIFY purposeChanged)
    Q_PROPERTY(QString title READ title NOTIFY purposeChanged)
    Q_PROPERTY(QString line READ line NOTIFY purposeChanged)
    // What is typed.
    Q_PROPERTY(QString desc READ desc WRITE setDesc NOTIFY entryChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY entryChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY entryChanged)
    // The kind of code.
    Q_PROPERTY(QStringList kinds READ kinds NOTIFY kindChanged)
    Q_PROPERTY(int kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(QString codeLabel READ codeLabel NOTIFY kindChanged)
    Q_PROPERTY(QString codeHint READ codeHint NOTIFY kindChanged)
    // The code judged against its kind.
    Q_PROPERTY(QString formatLine READ formatLine NOTIFY checkChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY checkChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY checkChanged)

  public:
    using QObject::QObject;

    QString system() const { return system_; }
    void setSystem(const QString& id);
    QString emulator() const { return emulator_; }
    void setEmulator(const QString& name);
    bool editing() const { return editing_; }
    void setEditing(bool on);
    QString desc() const { return desc_; }
    void setDesc(const QString& text);
    // The code as typed; the first one set (the opened cheat's) chooses the kind.
    QString code() const { return code_; }
    void setCode(const QString& text);
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    QStringList kinds() const;
    int kind() const { return kind_; }
    void setKind(int index);

    QString title() const;
    QString line() const;
    QString codeLabel() const;
    QString codeHint() const;
    QString formatLine() const;
    QString clean() const;
    bool valid() const;
    bool canSave() const { return !clean().isEmpty(); }

    // {desc, code, enabled, remove: false}; empty when there is no code to save.
    Q_INVOKABLE QVariantMap result() const;
    // {desc: "", code: "", enabled: false, remove: true}.
    Q_INVOKABLE static QVariantMap removal();

  signals:
    void purposeChanged();
    void entryChanged();
    void kindChanged();
    void checkChanged();

  private:
    void chooseKind();

    QString system_, emulator_, desc_, code_;
    bool editing_ = false;
    bool enabled_ = false;
    bool codeGiven_ = false;
    int kind_ = -1;
};

} // namespace vt::games
