#pragma once
// The outside players the interface offers: the core's detected programs ("external.players")
// and, when the user picked one in the settings, that program as "custom"; and the display
// name of a player id.
//
// QML: ExternalPlayers { } with load(); `players` once `loaded`; nameOf(id).

#include "frame/feature_env.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <tl/expected.hpp>

namespace vt::external {

// A program's file name: the part of the path after its last "/" or "\", a final ".exe" in
// any letter case taken off.
QString programName(const QString& path);

// "VLC", "mpv", "MPC"; for "custom" the program's file name, or "your player" without one;
// any other id is its own name.
QString externalName(const QString& id, const QString& customPath);

// The players of an "external.players" answer (a failure counts as none), with the custom
// program after them when customPath isn't empty. Each: {id, name, path, tracks}.
QVariantList playerList(const tl::expected<QJsonValue, QString>& reply, const QString& customPath);

// The "externalPlayerPath" setting, empty when unset.
QString customPath(const FeatureHost& host);

class ExternalPlayers : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QVariantList players READ players NOTIFY changed)

  public:
    explicit ExternalPlayers(QObject* parent = nullptr);
    explicit ExternalPlayers(FeatureEnv& env, QObject* parent = nullptr);

    bool loaded() const { return loaded_; }
    QVariantList players() const { return players_; }

    // Asks the core; `loaded` is set when the answer is in.
    Q_INVOKABLE void load();
    Q_INVOKABLE QString nameOf(const QString& id) const;

  signals:
    void changed();

  private:
    FeatureEnv& env_;
    bool loaded_ = false;
    QVariantList players_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vt::external
