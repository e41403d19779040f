#pragma once
// The cheats screen over its RetroCheatsRoute: a game's cheats, grouped (on, favourites, the
// rest), the switch for cheats as a whole (a retro setting), the cheat file in use and the
// database's download, and the game's own cheats added, changed and deleted through the editor.
// Every cheat command answers with the game's whole cheat state; while one runs the page's
// buttons and rows do nothing.

#include "frame/feature_env.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace vt::games {

class RetroCheatsRoute;
class RetroSettings;

// A cheat's row to focus again ("row" or "star"), once a command that may move it is answered.
struct CheatFollow {
    int index = -1;
    QString part;
};

class RetroCheatsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* route READ route WRITE setRoute NOTIFY routeChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY routeChanged)
    // A command under way, and the last failure.
    Q_PROPERTY(bool busy READ busy NOTIFY progressChanged)
    Q_PROPERTY(QString error READ error NOTIFY progressChanged)
    // The game's cheat state.
    Q_PROPERTY(bool loaded READ loaded NOTIFY listChanged)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY listChanged)
    Q_PROPERTY(QString emulator READ emulator NOTIFY listChanged)
    Q_PROPERTY(QString system READ system NOTIFY listChanged)
    // Where the cheats come from.
    Q_PROPERTY(bool haveDatabase READ haveDatabase NOTIFY sourceChanged)
    Q_PROPERTY(bool ownCheats READ ownCheats NOTIFY sourceChanged)
    Q_PROPERTY(QString file READ file NOTIFY sourceChanged)
    Q_PROPERTY(QStringList choices READ choices NOTIFY sourceChanged)
    Q_PROPERTY(QString status READ status NOTIFY linesChanged)
    Q_PROPERTY(QString emptyLine READ emptyLine NOTIFY linesChanged)
    Q_PROPERTY(bool on READ on NOTIFY switchChanged)
    // The grouped list: {type: "head", id, title} and {type: "cheat", id, index, text, code,
    // enabled, favorite, first, last}; ids keep a row (and its focus) across states.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    // The cheat a row command moved (it may be in another group now) and the part of its row
    // ("row", "star") that takes the focus there; -1 when none waits.
    Q_PROPERTY(int followIndex READ followIndex NOTIFY followChanged)
    Q_PROPERTY(QString followPart READ followPart NOTIFY followChanged)

  public:
    explicit RetroCheatsModel(QObject* parent = nullptr);
    explicit RetroCheatsModel(FeatureEnv& env, QObject* parent = nullptr);

    QObject* route() const;
    void setRoute(QObject* route);
    QString subtitle() const;
    QString error() const { return error_; }
    bool busy() const { return busy_; }
    bool loaded() const { return data_.has_value(); }
    bool on() const;
    bool canAdd() const;
    bool haveDatabase() const;
    bool ownCheats() const;
    QString status() const;
    QString emptyLine() const;
    QString emulator() const;
    QString system() const;
    QString file() const;
    QStringList choices() const;
    QVariantList rows() const;
    int followIndex() const { return followShown_ ? follow_.index : -1; }
    QString followPart() const { return followShown_ ? follow_.part : QString(); }

    // Cheats as a whole, on or off: the retro setting, and the state's copy at once.
    Q_INVOKABLE void toggleCheats();
    Q_INVOKABLE void toggle(int index);
    Q_INVOKABLE void toggleFavorite(int index);
    // What the editor opens with for that cheat: {desc, code} (its own description).
    Q_INVOKABLE QVariantMap editStart(int index) const;
    // The editor's answer for a cheat (a change, or {remove} once confirmed), or a new one.
    Q_INVOKABLE void edit(int index, const QVariantMap& answer);
    Q_INVOKABLE void remove(int index);
    Q_INVOKABLE void add(const QVariantMap& answer);
    Q_INVOKABLE void removeOwn();
    Q_INVOKABLE void chooseFile(const QString& name);
    Q_INVOKABLE void download();
    // The followed row has the focus again.
    Q_INVOKABLE void followTaken();

  signals:
    void routeChanged();
    void progressChanged();
    void listChanged();
    void sourceChanged();
    void linesChanged();
    void switchChanged();
    void rowsChanged();
    void followChanged();

  private:
    const RetroCheatsRoute* cheats() const;
    QJsonObject cheat(int index) const;
    QString displayText(int index) const;
    // kept: the error that stays on screen even when the command succeeds; follow: the row
    // whose part takes the focus back once the answer is drawn.
    void run(const QString& command, const QJsonObject& extra, const QString& kept = {},
             CheatFollow follow = {});
    void stateChanged();

    FeatureEnv& env_;
    RetroSettings& settings_;
    QPointer<QObject> route_;
    std::optional<QJsonObject> data_;
    QString error_;
    bool busy_ = false;
    // The row to follow once the command that moves it is answered.
    CheatFollow follow_;
    bool followShown_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vt::games
