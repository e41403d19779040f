#pragma once
// DisplaySettingsModel: the Display page. The start-up monitor belongs to the interface (the
// StartupMonitor, "window.json"); the page lists the displays read once and on "Refresh
// monitors", and its marks follow every change of the choice. Theme, true black, interface
// size and refresh-rate matching are user settings of the core: sent with "player.set" and
// shown only when the next "playerSettings" carries them.
//
// QML: monitorRows ([{title, subtitle, icon}]), markedIndex (-1 for none), mouseMarked,
// missingLine, themes ([{id, label, coral, amber}]), themeId, trueBlack, zoomChips, zoomIndex,
// matchRefreshRate, start(), pick(index; -1 for "Wherever the mouse is"), refresh(),
// chooseTheme(id), toggleTrueBlack(), chooseZoom(index), toggleMatchRefreshRate().

#include "features/settings/display_seat.h"
#include "features/settings/settings_seams.h"

#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vt::settings {

// The env's seat: the one the shell gave it, else one without displays.
DisplaySeat& programDisplays();

class DisplaySettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList monitorRows READ monitorRows NOTIFY monitorsChanged)
    Q_PROPERTY(int markedIndex READ markedIndex NOTIFY choiceChanged)
    Q_PROPERTY(bool mouseMarked READ mouseMarked NOTIFY choiceChanged)
    Q_PROPERTY(QString missingLine READ missingLine NOTIFY choiceChanged)
    Q_PROPERTY(QVariantList themes READ themes CONSTANT)
    Q_PROPERTY(QString themeId READ themeId NOTIFY settingsChanged)
    Q_PROPERTY(bool trueBlack READ trueBlack NOTIFY settingsChanged)
    Q_PROPERTY(QStringList zoomChips READ zoomChips CONSTANT)
    Q_PROPERTY(int zoomIndex READ zoomIndex NOTIFY settingsChanged)
    Q_PROPERTY(bool matchRefreshRate READ matchRefreshRate NOTIFY settingsChanged)

  public:
    explicit DisplaySettingsModel(QObject* parent = nullptr);
    DisplaySettingsModel(CoreLink& core, DisplaySeat& seat, QObject* parent = nullptr);
    ~DisplaySettingsModel() override;

    // Follows the choice and "playerSettings"; once.
    Q_INVOKABLE void start();

    QVariantList monitorRows() const;
    int markedIndex() const;
    bool mouseMarked() const;
    QString missingLine() const;
    QVariantList themes() const;
    QString themeId() const;
    bool trueBlack() const;
    QStringList zoomChips() const;
    int zoomIndex() const;
    bool matchRefreshRate() const;

    Q_INVOKABLE void pick(int index);
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void chooseTheme(const QString& id);
    Q_INVOKABLE void toggleTrueBlack();
    Q_INVOKABLE void chooseZoom(int index);
    Q_INVOKABLE void toggleMatchRefreshRate();

    // "Monitor n · 3840 × 2160 · 150% scale · Main display" (n from 1).
    static QString monitorLine(const DisplayMonitor& monitor, int n);

  signals:
    void monitorsChanged();
    void choiceChanged();
    void settingsChanged();

  private:
    QJsonObject settings() const;
    void set(const char* key, const QJsonValue& value);

    CoreLink& core_;
    DisplaySeat& seat_;
    QList<DisplayMonitor> monitors_;
    int follower_ = 0;
    bool started_ = false;
    Alive alive_ = makeAlive();
};

} // namespace vt::settings
