#pragma once
// RetroStore: the env's one holder of the retro library state. It starts from the bridge's last
// "retro", follows the event and asks "retro.state" once; every value that is an object becomes
// the current RetroData and `changed` tells every retro screen. While a game runs the
// screensaver is held off; when a session ends ("retroEnded") the window comes to the front.
// It also keeps the library's view between visits (the remembered values), for the process.

#include "features/games/retro_data.h"
#include "frame/feature_env.h"

#include <QObject>
#include <memory>

namespace vt::games {

// What the next retro screen of the process starts from.
struct RetroRemembered {
    bool homeMode = true;
    QString homeGame;
    QString tab;
    QString selected;
    RetroSort sort = RetroSort::title;
};

class RetroStore : public QObject {
    Q_OBJECT

  public:
    explicit RetroStore(FeatureEnv& env, QObject* parent = nullptr);
    static RetroStore& of(FeatureEnv& env);

    // The current state; never null (empty before the core's first answer).
    std::shared_ptr<const RetroData> data() const { return data_; }
    RetroRemembered& remembered() { return remembered_; }

    // The first game whose title, in small letters, holds the text in small letters.
    static const RetroGame* firstTitled(const RetroData& data, const QString& text);
    // The start-up options: launch that game ("retro.launch", a failure ignored), or have the
    // retro screen open its game dialog (now when one shows, else when the next one opens).
    void playTitled(const QString& text);
    void showDialogTitled(const QString& text);
    // The start-up option that opens that game's cheats.
    void showCheatsTitled(const QString& text);
    // The game whose dialog a start-up option asked for, once; empty when none.
    QString takeDialogRequest();

  signals:
    void changed();
    void dialogRequested();

  private:
    void store(const QJsonValue& value);

    FeatureEnv& env_;
    std::shared_ptr<const RetroData> data_ = std::make_shared<RetroData>();
    RetroRemembered remembered_;
    QString dialogRequest_;
    QString pendingPlay_;
    QString pendingDialog_;
    QString pendingCheats_;
};

} // namespace vt::games
