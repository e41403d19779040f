#pragma once
// The interface side of program updates: the prompt over everything once an update is
// downloaded and verified, the settings' update section, and the one install routine.

#include "input/input_env.h"

#include <QJsonObject>
#include <QObject>
#include <QVariantList>
#include <functional>

namespace vt::updates {

class UpdateModel : public QObject {
    Q_OBJECT
    // The prompt: whether it shows, and what keeps it hidden.
    Q_PROPERTY(bool promptShown READ promptShown NOTIFY promptChanged)
    Q_PROPERTY(bool covered READ covered WRITE setCovered NOTIFY promptChanged)
    // The release on offer against the one running.
    Q_PROPERTY(QString version READ version NOTIFY releaseChanged)
    Q_PROPERTY(QString currentVersion READ currentVersion NOTIFY releaseChanged)
    Q_PROPERTY(QString versionLine READ versionLine NOTIFY releaseChanged)
    Q_PROPERTY(QVariantList notes READ notes NOTIFY releaseChanged)
    // Where the update is: found, downloading, ready, installing, being looked for.
    Q_PROPERTY(bool available READ available NOTIFY stageChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY stageChanged)
    Q_PROPERTY(bool installing READ installing NOTIFY stageChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY stageChanged)
    Q_PROPERTY(QVariant progress READ progress NOTIFY stageChanged)
    // The sentences that say so.
    Q_PROPERTY(QString sentence READ sentence NOTIFY statusChanged)
    Q_PROPERTY(QString error READ error NOTIFY statusChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
    // The buttons' titles and whether Check may be pressed.
    Q_PROPERTY(QString installLabel READ installLabel NOTIFY buttonsChanged)
    Q_PROPERTY(QString panelInstallLabel READ panelInstallLabel NOTIFY buttonsChanged)
    Q_PROPERTY(QString checkLabel READ checkLabel NOTIFY buttonsChanged)
    Q_PROPERTY(bool checkEnabled READ checkEnabled NOTIFY buttonsChanged)
    Q_PROPERTY(QString serviceDomain READ serviceDomain CONSTANT)

  public:
    using RelativeTime = std::function<QString(qint64 epochMs)>;
    using CloseWindow = std::function<void()>;

    UpdateModel(bridge::CoreLink& core, bridge::InputClock& clock, RelativeTime relativeTime,
                CloseWindow closeWindow, QString serviceDomain, QObject* parent = nullptr);

    // Follows the core's "update" state from its last value on.
    void start();
    void setUpdate(const QJsonObject& update);

    // Shown when a ready (or installing) update differs from the version put off with Later;
    // `covered` (a player, the live player or a mini player) keeps it hidden.
    bool promptShown() const;
    bool covered() const { return covered_; }
    void setCovered(bool covered);
    QString version() const;
    QString currentVersion() const;
    QString versionLine() const;
    // The release notes' lines that are not blank: {text, item} where item marks "•" lines.
    QVariantList notes() const;
    QString sentence() const;
    QString error() const;
    bool available() const;
    bool ready() const;
    bool installing() const;
    bool checking() const;
    QVariant progress() const;
    QString statusText() const;
    QString installLabel() const;      // the prompt's button
    QString panelInstallLabel() const; // the update section's button
    QString checkLabel() const;
    bool checkEnabled() const;
    QString serviceDomain() const { return serviceDomain_; }

    Q_INVOKABLE void install();
    Q_INVOKABLE void later();
    Q_INVOKABLE void check();

  signals:
    void promptChanged();
    void releaseChanged();
    void stageChanged();
    void statusChanged();
    void buttonsChanged();

  private:
    QJsonObject availableMap() const;
    // Each group notifies when its values differ from the ones it last told.
    void tell();

    bridge::CoreLink& core_;
    bridge::InputClock& clock_;
    RelativeTime relativeTime_;
    CloseWindow closeWindow_;
    QString serviceDomain_;
    QJsonObject update_;
    std::optional<QString> dismissed_;
    bool covered_ = false;
    bool started_ = false;
    QVariantList promptTold_, releaseTold_, stageTold_, statusTold_, buttonsTold_;
};

} // namespace vt::updates
