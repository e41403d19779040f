#pragma once
// A player host that records what the session asks of the interface around it.

#include "player_host.h"
#include "routes.h"

#include <QJsonObject>
#include <QStringList>
#include <memory>

namespace vt::player::test {

class FakeHost final : public PlayerHost {
  public:
    QJsonValue setting(const QString& key) const override {
        return settings.contains(key) ? settings.value(key) : QJsonValue(QJsonValue::Undefined);
    }
    void setSetting(const QString& key, const QJsonValue& value) override {
        actions << "set " + key + " " + (value.toBool() ? "true" : "false");
    }
    std::optional<qint64> resumeMs(const QString&) const override { return resume; }
    bool fullscreen() const override { return full; }
    void setFullscreen(bool on) override {
        full = on;
        actions << QString("fullscreen ") + (on ? "on" : "off");
    }
    bool inPip(const PlayerRoute*) const override { return pip; }
    bool onTop(const PlayerRoute*) const override { return top; }
    void closePip() override { actions << "closePip"; }
    void pop() override { actions << "pop"; }
    void replaceTop(AppRoute* route) override {
        replaced.reset(route);
        actions << "replace " + RouteKind::name(route->kind());
    }
    int addRemoteHandler(std::function<bool(vt::input::RemoteCommand)> handler) override {
        remote = std::move(handler);
        return 7;
    }
    void removeRemoteHandler(int id) override { actions << "removeRemote " + QString::number(id); }
    void runRemote(vt::input::RemoteCommand command, const QString& source) override {
        actions << "run " + vt::input::commandName(command) + " " + source;
    }

    QJsonObject settings;
    std::optional<qint64> resume;
    bool full = false, pip = false, top = true;
    QStringList actions;
    std::unique_ptr<AppRoute> replaced;
    std::function<bool(vt::input::RemoteCommand)> remote;
};

} // namespace vt::player::test
