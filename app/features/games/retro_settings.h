#pragma once
// RetroSettings: the env's one copy of the retro player's settings state ("retroSettings"):
// the global map "ra" and the per-system overrides. set() changes the local copy at once and
// asks the core. One choice can make several changes (a layout makes 16), and the core answers
// calls concurrently, so the changes go out one at a time, each after the last one's answer:
// sent together, a later one could be stored first and its state event, without the earlier
// change, would show the choice half made. The copy shown is the core's last state with the
// changes not yet answered put on top. When the core refuses one, the state is loaded again so
// the screen shows what is stored. Update outcomes ("retroUpdated") are told through `updated`.
//
// The plain routines beside it turn one choice into several changes: the button layout a map
// holds (layoutOf), the 16 changes that write a layout (layoutChanges), and whether two setting
// texts are the same value (sameValue: numbers by value, other texts exactly).

#include "frame/feature_env.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vt::games {

using SettingValue = std::optional<QString>; // nothing removes the key

struct SettingChange {
    QString key;
    SettingValue value;
};

// A button layout as the pages offer it.
struct ButtonLayout {
    const char* id;
    const char* name;
    const char* about;
};
// The three layouts, in their order: "snes", "letters", "nes".
std::vector<ButtonLayout> buttonLayouts();
// "snes", "letters", "nes" or "custom", from player 1's button keys (absent: the SNES value).
QString layoutOf(const QJsonObject& map);
// The layout's 16 changes, button by button (b, a, y, x) and player by player (1 to 4): the
// layout's values; removals for "snes" without a system, for nothing, and for any other id.
QList<SettingChange> layoutChanges(const QString& id, bool forSystem);
// Player n's button key and stick key.
QString buttonKey(int player, const char* button);
QString stickKey(int player);
bool sameValue(const QString& a, const QString& b);

class RetroSettings : public QObject {
    Q_OBJECT

  public:
    explicit RetroSettings(FeatureEnv& env, QObject* parent = nullptr);
    ~RetroSettings() override { *alive_ = false; }
    static RetroSettings& of(FeatureEnv& env);

    const QJsonObject& state() const { return state_; }
    // The global map, and one system's overrides; empty when absent.
    QJsonObject ra() const;
    QJsonObject system(const QString& id) const;

    // "retro.settings"; a failure keeps the state.
    void load();
    // One key, globally or for a system (empty: globally).
    void set(const QString& key, const SettingValue& value, const QString& system = {});
    void setLayout(const QString& id, const QString& system = {});
    void forPlayers(const std::function<QString(int)>& key, const SettingValue& value,
                    const QString& system = {});

  signals:
    void changed();
    void updated(const QJsonObject& outcome);
    // A pad press while capture mode is on ("padRaw"), by its input name.
    void padPressed(const QString& input);

  private:
    struct Pending {
        QString key;
        SettingValue value;
        QString system;
    };
    // The core's state, then the copy shown made again from it.
    void store(const QJsonObject& state);
    void show();
    void sendFirst();
    static void apply(QJsonObject& state, const Pending& change);

    FeatureEnv& env_;
    QJsonObject stored_;     // as the core last told it
    QJsonObject state_;      // stored_ with pending_ on top
    QList<Pending> pending_; // the first one is out
    // Counts the state events, so that an answer to "retro.settings" asked before the latest
    // event (which may have been read before a change the event holds) is dropped.
    quint64 events_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vt::games
