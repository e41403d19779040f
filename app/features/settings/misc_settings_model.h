#pragma once
// The Screensaver and About pages. Neither keeps data of its own: the screensaver page draws
// the last "ambient" state and sends "ambient.set" without waiting; the About page draws the
// account line from the last "plenwick" state.
//
// QML: ScreensaverSettingsModel.enabled, timeoutMinutes, options ([n]), optionLabels
// (["n min"]), selectedIndex, start(), toggle(), choose(index);
// AboutSettingsModel.version, platform, accountLine, start().

#include "features/settings/settings_seams.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vt::settings {

// The "ambient" state: enabled unless false, timeoutMinutes (5 when absent or not a number),
// options (each element a whole number, 5 for one that is not; 1, 2, 5, 10, 15, 30 without a
// list).
struct AmbientChoice {
    bool enabled = true;
    int timeoutMinutes = 5;
    QList<int> options;
    static AmbientChoice read(const QJsonValue& value);
};

class ScreensaverSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    Q_PROPERTY(int timeoutMinutes READ timeoutMinutes NOTIFY changed)
    Q_PROPERTY(QStringList optionLabels READ optionLabels NOTIFY changed)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY changed)

  public:
    explicit ScreensaverSettingsModel(QObject* parent = nullptr);
    explicit ScreensaverSettingsModel(CoreLink& core, QObject* parent = nullptr);

    // Follows "ambient" from its last value on; once.
    Q_INVOKABLE void start();

    bool enabled() const { return state_.enabled; }
    int timeoutMinutes() const { return state_.timeoutMinutes; }
    QStringList optionLabels() const;
    // The chip of timeoutMinutes; -1 when it is not among the options.
    int selectedIndex() const;

    // The opposite of enabled, with the current minutes.
    Q_INVOKABLE void toggle();
    // The option's minutes, always with enabled true.
    Q_INVOKABLE void choose(int index);

  signals:
    void changed();

  private:
    void set(bool enabled, int minutes);

    CoreLink& core_;
    AmbientChoice state_ = AmbientChoice::read({});
    bool started_ = false;
    Alive alive_ = makeAlive();
};

class AboutSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString platform READ platform CONSTANT)
    Q_PROPERTY(QString accountLine READ accountLine NOTIFY changed)

  public:
    explicit AboutSettingsModel(QObject* parent = nullptr);
    // accountDomain: the account service's web domain, without a scheme.
    AboutSettingsModel(CoreLink& core, QString accountDomain, QObject* parent = nullptr);

    // Follows "plenwick"; once.
    Q_INVOKABLE void start();

    QString version() const;
    QString platform() const { return QStringLiteral("Linux"); }
    QString accountLine() const;

    // The web domain of the account service: the host of PLENWICK_ACCOUNT.
    static QString programAccountDomain();

  signals:
    void changed();

  private:
    CoreLink& core_;
    QString accountDomain_;
    bool started_ = false;
    Alive alive_ = makeAlive();
};

} // namespace vt::settings
