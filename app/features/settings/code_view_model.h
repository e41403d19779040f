#pragma once
// CodeViewModel: a debrid sign-in by a code approved on another device. Given the code the core
// handed out ("debrid.startCode"), it counts down to its expiry every second and asks
// "debrid.pollCode" one interval after the code arrived (intervalSeconds, 5 when absent), then
// one interval after each "pending" answer or failed call. "expired" stops and says so,
// "failed" hands the message to the panel, any other status is the sign-in: the core then
// publishes the account. The countdown reaching zero expires nothing by itself.

#include "features/settings/settings_seams.h"

#include <QJsonObject>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace vt::settings {

class CodeViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasCode READ hasCode NOTIFY codeChanged)
    Q_PROPERTY(QString userCode READ userCode NOTIFY codeChanged)
    Q_PROPERTY(QString verifyUrl READ verifyUrl NOTIFY codeChanged)
    Q_PROPERTY(QString qrUrl READ qrUrl NOTIFY codeChanged)
    Q_PROPERTY(bool expired READ expired NOTIFY statusChanged)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY statusChanged)

  public:
    using WallClock = std::function<qint64()>; // milliseconds since 1970
    using Failed = std::function<void(const QString&)>;
    static constexpr int kDefaultIntervalS = 5;

    CodeViewModel(CoreLink& core, InputClock& clock, WallClock now, OpenUrl openUrl,
                  QObject* parent = nullptr);
    ~CodeViewModel() override;

    // A new code (or none while one is fetched) restarts the countdown and the polling.
    void setCode(const QJsonObject& code);
    void clear();
    void onFailed(Failed failed) { failed_ = std::move(failed); }
    // Polling ends, as when the view is removed.
    void stop();

    bool hasCode() const { return !code_.isEmpty(); }
    QString userCode() const { return code_.value("userCode").toString(); }
    QString verifyUrl() const { return code_.value("verifyUrl").toString(); }
    QString qrUrl() const { return code_.value("qrUrl").toString(); }
    bool expired() const { return expired_; }
    QString statusLine() const;
    // The seconds left before expiresAt, never below 0.
    qint64 secondsLeft() const;

    // "Open in browser": only a web address is opened.
    Q_INVOKABLE bool openInBrowser() const;

  signals:
    // The code and its addresses: only a new code (or none) moves them.
    void codeChanged();
    // The countdown line and the expiry, which move each second a code is shown.
    void statusChanged();

  private:
    // Emits the signal of each part whose values moved since it was last told.
    void tell();
    void schedulePoll();
    void poll();
    int intervalMs() const;

    CoreLink& core_;
    InputClock& clock_;
    WallClock now_;
    OpenUrl openUrl_;
    Failed failed_;
    QJsonObject code_;
    bool expired_ = false;
    int tick_ = 0;
    int pollTimer_ = 0;
    quint64 generation_ = 0; // a reply for an older code is dropped
    QVariantList codeTold_;
    QVariantList statusTold_;
    Alive alive_ = makeAlive();
};

} // namespace vt::settings
