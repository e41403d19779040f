#pragma once
// ButtonEditorModel: the button editor of one remote, always drawn from remote input's latest
// device list: its buttons in the core's order (a KeyedList keyed by code, so an event that
// changes one binding changes one row and the focused row keeps the focus), "Learn buttons"
// while it is connected, "Reset all" while it is customized, and "This remote is gone." once
// the device leaves the list. A row's change goes through the picker: choose(code) asks for it
// with pickRequested, and pickAction / pickDefault bind it. QML sets input to the program's
// RemoteInput.
//
// ActionPickerModel: the picker's texts and chips for one button.

#include "features/settings/settings_seams.h"
#include "lists/keyed_list.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vt::input {
class RemoteInput;
}

namespace vt::settings {

class ButtonEditorModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Which remote it edits.
    Q_PROPERTY(QObject* input READ input WRITE setInput NOTIFY remoteChanged)
    Q_PROPERTY(QString deviceId READ deviceId WRITE setDeviceId NOTIFY remoteChanged)
    // The device as the latest list has it.
    Q_PROPERTY(bool gone READ gone NOTIFY deviceChanged)
    Q_PROPERTY(QString title READ title NOTIFY deviceChanged)
    Q_PROPERTY(QString note READ note NOTIFY deviceChanged)
    // "Learn buttons" and "Reset all".
    Q_PROPERTY(bool canLearn READ canLearn NOTIFY buttonsChanged)
    Q_PROPERTY(bool canReset READ canReset NOTIFY buttonsChanged)
    Q_PROPERTY(vt::lists::KeyedList* buttons READ buttons CONSTANT)

  public:
    explicit ButtonEditorModel(QObject* parent = nullptr);
    ButtonEditorModel(input::RemoteInput& input, QObject* parent = nullptr);

    QObject* input() const;
    void setInput(QObject* input);
    QString deviceId() const { return deviceId_; }
    void setDeviceId(const QString& id);
    bool gone() const { return device_.isEmpty(); }
    QString title() const;
    QString note() const;
    bool canLearn() const;
    bool canReset() const;
    lists::KeyedList* buttons() { return &buttons_; }

    // A row was activated: asks for the picker with the button's label, action and default.
    Q_INVOKABLE void choose(const QString& code);
    Q_INVOKABLE void pickAction(const QString& code, const QString& name);
    Q_INVOKABLE void pickDefault(const QString& code);
    Q_INVOKABLE void reset();

  signals:
    void remoteChanged();
    void deviceChanged();
    void buttonsChanged();
    void pickRequested(const QString& code, const QString& label, const QVariant& action,
                       const QVariant& defaultAction);

  private:
    void follow();

    QPointer<input::RemoteInput> input_;
    QString deviceId_;
    QVariantMap device_;
    lists::KeyedList buttons_;
    QVariantList remoteTold_;
    QVariantList deviceTold_;
    QVariantList buttonsTold_;
};

class ActionPickerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The button and the title that names it.
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY labelChanged)
    Q_PROPERTY(QString title READ title NOTIFY labelChanged)
    // The button's action and the chip that shows it selected.
    Q_PROPERTY(QVariant action READ action WRITE setAction NOTIFY actionChanged)
    Q_PROPERTY(QVariantList chips READ chips NOTIFY actionChanged)
    // Its default and the chip that restores it.
    Q_PROPERTY(QVariant defaultAction READ defaultAction WRITE setDefaultAction NOTIFY
                   defaultActionChanged)
    Q_PROPERTY(QString defaultChip READ defaultChip NOTIFY defaultActionChanged)
  public:
    using QObject::QObject;

    QString label() const { return label_; }
    void setLabel(const QString& label);
    QVariant action() const { return action_; }
    void setAction(const QVariant& action);
    QVariant defaultAction() const { return defaultAction_; }
    void setDefaultAction(const QVariant& action);

    QString title() const;
    QString defaultChip() const;
    // The 27 offered actions: {name, label, selected}.
    QVariantList chips() const;

  signals:
    void labelChanged();
    void actionChanged();
    void defaultActionChanged();

  private:
    QString label_;
    QVariant action_;
    QVariant defaultAction_;
};

} // namespace vt::settings
