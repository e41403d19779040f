#pragma once
// What a player session needs of the rest of the interface, passed in so that the session is
// tested alone: settings and progress, the window's full screen, navigation and remote input. The
// interface's implementation is in players.cpp.

#include "remote_command.h"

#include <QJsonValue>
#include <QString>
#include <functional>
#include <optional>

class AppRoute;
class PlayerRoute;

namespace vt::player {

class PlayerHost {
  public:
    virtual ~PlayerHost() = default;

    // A setting of the last "playerSettings", undefined when the user has none.
    virtual QJsonValue setting(const QString& key) const = 0;
    virtual void setSetting(const QString& key, const QJsonValue& value) = 0;
    // The saved position of a video when its progress is resumable.
    virtual std::optional<qint64> resumeMs(const QString& videoId) const = 0;

    virtual bool fullscreen() const = 0;
    virtual void setFullscreen(bool on) = 0;

    // The picture-in-picture slot holds the route.
    virtual bool inPip(const PlayerRoute* route) const = 0;
    virtual bool onTop(const PlayerRoute* route) const = 0;
    virtual void closePip() = 0;
    virtual void pop() = 0;
    // Nav takes the route.
    virtual void replaceTop(AppRoute* route) = 0;

    virtual int addRemoteHandler(std::function<bool(vt::input::RemoteCommand)> handler) = 0;
    virtual void removeRemoteHandler(int id) = 0;
    virtual void runRemote(vt::input::RemoteCommand command, const QString& source) = 0;
};

} // namespace vt::player
