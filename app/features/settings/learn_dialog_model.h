#pragma once
// LearnDialogModel: the learning dialog of one remote. Opened, it starts learning for the
// device and takes the buttons the core reports for it (others' are ignored). Steps 0 to 8 bind
// the pressed button to each main action in turn (a button that already does it is only
// counted); from step 9 on each press asks the picker what the button should do. Closed however
// it closes (or destroyed), learning stops.
//
// QML: set input (the program's RemoteInput) and deviceId, call open(); pickRequested(label,
// action, defaultAction) asks the page to show the picker, which answers with pickAction(name),
// pickDefault() or cancelPick().

#include "features/settings/settings_seams.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace vt::input {
class RemoteInput;
}

namespace vt::settings {

class LearnDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The remote: which one, and its name in the title.
    Q_PROPERTY(QObject* input READ input WRITE setInput NOTIFY remoteChanged)
    Q_PROPERTY(QString deviceId READ deviceId WRITE setDeviceId NOTIFY remoteChanged)
    Q_PROPERTY(QString title READ title NOTIFY remoteChanged)
    // Where the steps are: all of it follows the step.
    Q_PROPERTY(int step READ step NOTIFY stepChanged)
    Q_PROPERTY(bool freeMode READ freeMode NOTIFY stepChanged)
    Q_PROPERTY(QString stepText READ stepText NOTIFY stepChanged)
    Q_PROPERTY(QString prompt READ prompt NOTIFY stepChanged)
    Q_PROPERTY(double progress READ progress NOTIFY stepChanged)
    // The last binding and whether one is under way.
    Q_PROPERTY(QString result READ result NOTIFY statusChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY statusChanged)

  public:
    static constexpr int kMainSteps = 9;

    explicit LearnDialogModel(QObject* parent = nullptr);
    LearnDialogModel(input::RemoteInput& input, QObject* parent = nullptr);
    ~LearnDialogModel() override;

    QObject* input() const;
    void setInput(QObject* input);
    QString deviceId() const { return deviceId_; }
    void setDeviceId(const QString& id);
    QString title() const;
    int step() const { return step_; }
    bool freeMode() const { return step_ >= kMainSteps; }
    QString stepText() const;
    QString prompt() const;
    double progress() const { return double(std::min(step_, kMainSteps)) / kMainSteps; }
    // "Got it: " and the last result, or empty before the first.
    QString result() const;
    bool busy() const { return busy_; }

    Q_INVOKABLE void open();
    Q_INVOKABLE void close();
    Q_INVOKABLE void skip();
    Q_INVOKABLE void pickAction(const QString& name);
    Q_INVOKABLE void pickDefault();
    Q_INVOKABLE void cancelPick();

  signals:
    void remoteChanged();
    void stepChanged();
    void statusChanged();
    void pickRequested(const QString& label, const QVariant& action, const QVariant& defaultAction);

  private:
    void onButton(const QVariantMap& button);
    void bind(const QVariant& action);
    // Emits the signal of each part whose values moved since it was last told.
    void tell();

    QPointer<input::RemoteInput> input_;
    QString deviceId_;
    int step_ = 0;
    QString result_;
    // Set while the picker is open, and while a main step's binding waits for its reply.
    bool busy_ = false;
    bool open_ = false;
    QVariantMap picking_; // the button the picker was opened for
    Alive alive_ = makeAlive();
    QVariantList remoteTold_;
    int stepTold_ = 0;
    QVariantList statusTold_;
};

} // namespace vt::settings
