#pragma once
// ExternalPanelModel: the player settings' "Play videos in" panel. Once made it asks the core
// for the detected players ("external.players", once; a failure leaves none) and follows the
// "externalPlayer" and "externalPlayerPath" settings from "playerSettings". Its chips: "Vantrel",
// one per detected player, the chosen program when there is one, then "Other program…" (or
// "Change program…"), which opens the system's file picker; a picked file is sent as the
// program's path and then chosen. The note says whether the choice keeps the progress.
//
// QML: ExternalPanel.qml, on the player settings page.

#include "frame/feature_env.h"

#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

namespace vt::external {

class ExternalPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList chips READ chips NOTIFY changed)
    Q_PROPERTY(int selected READ selected NOTIFY changed)
    Q_PROPERTY(QString note READ note NOTIFY changed)

  public:
    using Picked = std::function<void(std::optional<QString> file)>;
    using PickProgram = std::function<void(Picked done)>;

    explicit ExternalPanelModel(QObject* parent = nullptr);
    ExternalPanelModel(FeatureEnv& env, PickProgram pick, QObject* parent = nullptr);

    QStringList chips() const;
    // The selected chip; -1 when the setting names a player that isn't offered.
    int selected() const;
    QString note() const;

    // Asks for the players and follows the settings; once.
    Q_INVOKABLE void start();
    Q_INVOKABLE void choose(int index);

    void setSettings(const QJsonObject& settings);

  signals:
    void changed();

  private:
    QString current() const;
    QString path() const;
    bool hasCustom() const { return !path().isEmpty(); }

    FeatureEnv& env_;
    PickProgram pick_;
    bool started_ = false;
    QVariantList players_;
    QJsonObject settings_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vt::external
