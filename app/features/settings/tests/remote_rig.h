#pragma once
// What the Remotes page's tests share: remote input on the fake core and the virtual clock,
// the companion's state, and the core's "remotes" state in its own shapes.

#include "frame/companion_state.h"
#include "input/remote_input.h"
#include "testing/input_fakes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vt::settings::test {

struct RemoteRig {
    RemoteRig() { input.start(); }
    input::test::FakeClock clock;
    input::test::FakeCore core;
    input::test::FakeShell shell;
    input::test::FakeFocus focus;
    input::RemoteInput input{clock, core, shell, focus};
    companion::CompanionFeed companion{core};

    void remotes(const QJsonArray& devices, const QJsonValue& learning = QJsonValue()) {
        core.emitEvent("remotes", QJsonObject{{"devices", devices}, {"learning", learning}});
    }
    void learn(const QString& id, const QString& code, const QString& label,
               const QJsonValue& action) {
        core.emitEvent(
            "remoteLearn",
            QJsonObject{{"id", id}, {"code", code}, {"label", label}, {"action", action}});
    }
    // The commands sent and called since the last look, as "name args".
    QStringList commands() {
        QStringList out;
        auto text = [](const input::test::FakeCore::Sent& s) {
            return s.command + " " +
                   QString::fromUtf8(QJsonDocument(s.args).toJson(QJsonDocument::Compact));
        };
        for (size_t i = seenSent_; i < core.sent.size(); ++i)
            out << text(core.sent[i]);
        for (size_t i = seenCalls_; i < core.calls.size(); ++i)
            out << text(core.calls[i]);
        seenSent_ = core.sent.size();
        seenCalls_ = core.calls.size();
        return out;
    }

  private:
    size_t seenSent_ = 0;
    size_t seenCalls_ = 0;
};

inline QJsonObject button(const char* code, const char* label, const QJsonValue& action,
                          const QJsonValue& defaultAction, bool custom = false) {
    return {{"code", code},
            {"label", label},
            {"action", action},
            {"defaultAction", defaultAction},
            {"custom", custom}};
}

// A device as the core reports it; extra keys replace the defaults.
inline QJsonObject device(const char* id, const char* name, const QJsonObject& extra = {}) {
    QJsonObject d{{"id", id},
                  {"name", name},
                  {"vendor", 0x054c},
                  {"product", 0x268},
                  {"bus", "bluetooth"},
                  {"connected", true},
                  {"readable", true},
                  {"remote", true},
                  {"remoteChoice", QJsonValue()},
                  {"profile", QJsonValue()},
                  {"customized", false},
                  {"buttons", QJsonArray{}}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        d[it.key()] = it.value();
    return d;
}

} // namespace vt::settings::test
