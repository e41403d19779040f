#pragma once
// ControllerSetupModel: the controller set-up dialog's steps. Opened, it turns the core's capture
// mode on; each pad press ("padRaw") first starts the questions, then binds the asked role and
// moves on; Skip leaves a role unbound, Start over clears them. At "All set" capture goes off and
// Save sends the bindings ("retro.setControls"); a refused save keeps the dialog there with the
// core's sentence and the bindings, so Save can be tried again. However the dialog goes (Cancel,
// Save, Back, its screen removed), capture ends once: finish(), or the destructor.
//
// QML: ControllerSetupModel { } then step (-1 waiting, 0..19 asking, 20 done), roles, label,
// hint, counter, saving, canSave, error, skip(), startOver(), save(), finish(); saved() closes.

#include "frame/feature_env.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <vector>

namespace vt::games {

class RetroSettings;

class ControllerSetupModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The question asked.
    Q_PROPERTY(int step READ step NOTIFY stepChanged)
    Q_PROPERTY(QString label READ label NOTIFY stepChanged)
    Q_PROPERTY(QString hint READ hint NOTIFY stepChanged)
    Q_PROPERTY(QString counter READ counter NOTIFY stepChanged)
    // The list of roles with what each is bound to.
    Q_PROPERTY(QVariantList roles READ roles NOTIFY rolesChanged)
    // The save.
    Q_PROPERTY(bool saving READ saving NOTIFY saveChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY saveChanged)
    Q_PROPERTY(QString error READ error NOTIFY saveChanged)

  public:
    static constexpr int kSteps = 20;

    explicit ControllerSetupModel(QObject* parent = nullptr);
    explicit ControllerSetupModel(FeatureEnv& env, QObject* parent = nullptr);
    ~ControllerSetupModel() override;

    // "lb" → "Left bumper", "dpad_up" → "D-pad up".
    static QString inputName(const QString& input);

    int step() const { return step_; }
    QVariantList roles() const;
    QString label() const;
    QString hint() const;
    QString counter() const;
    bool saving() const { return saving_; }
    bool canSave() const { return !saving_ && !binds_.empty(); }
    QString error() const { return error_; }

    void press(const QString& input);
    Q_INVOKABLE void skip();
    Q_INVOKABLE void startOver();
    Q_INVOKABLE void save();
    // The dialog closes: capture off (once), presses no longer taken.
    Q_INVOKABLE void finish();

  signals:
    void stepChanged();
    void rolesChanged();
    void saveChanged();
    // "All set": the Save button takes the focus.
    void done();
    void saved();

  private:
    void captureWhileAsking();
    void capture(bool on);

    FeatureEnv& env_;
    RetroSettings& settings_;
    int step_ = -1;
    std::vector<std::pair<QString, QString>> binds_; // role, input; in binding order
    bool saving_ = false;
    bool captureOn_ = false;
    bool finished_ = false;
    QString error_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vt::games
