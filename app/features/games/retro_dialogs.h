#pragma once
// The view models of the retro dialogs, each reading the env's RetroStore:
// - GameDialogModel: one game's dialog, followed through every "retro" state; Play launches
//   once at a time and keeps a refused launch's sentence, the completion row flips the mark.
// - SlotPicker: a game's four save slots from "retro.slots" for the load-game dialog.
// - FoldersModel: the ROM folders, their scan, and a folder added through the system's picker.
// - PlayStatsModel: the play-time and gaming-profile figures, read once when made.
// Every asynchronous answer first checks that its model still exists.

#include "features/games/retro_data.h"
#include "frame/feature_env.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

namespace vt::games {

class RetroStore;

class GameDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The game, as the library knows it.
    Q_PROPERTY(QString gameId READ gameId WRITE setGameId NOTIFY gameChanged)
    Q_PROPERTY(bool known READ known NOTIFY gameChanged)
    Q_PROPERTY(QVariantMap game READ game NOTIFY gameChanged)
    Q_PROPERTY(QString playLine READ playLine NOTIFY gameChanged)
    // Play: a launch under way, a download before it, a refusal.
    Q_PROPERTY(bool starting READ starting NOTIFY playChanged)
    Q_PROPERTY(QString error READ error NOTIFY playChanged)
    Q_PROPERTY(QString playTitle READ playTitle NOTIFY playChanged)
    // The description, looked up when the game has none.
    Q_PROPERTY(bool describing READ describing NOTIFY descriptionChanged)
    Q_PROPERTY(QString descriptionText READ descriptionText NOTIFY descriptionChanged)

  public:
    explicit GameDialogModel(QObject* parent = nullptr);
    explicit GameDialogModel(FeatureEnv& env, QObject* parent = nullptr);

    QString gameId() const { return id_; }
    // Set once as the dialog opens: asks for a description when the game has none.
    void setGameId(const QString& id);
    bool known() const;
    QVariantMap game() const;
    bool starting() const { return starting_; }
    bool describing() const { return describing_; }
    QString error() const { return error_; }
    QString playTitle() const;
    QString descriptionText() const;
    QString playLine() const;

    // Launches the game, from the slot when one above 0 is given; nothing while one launches.
    Q_INVOKABLE void play(int slot = 0);
    Q_INVOKABLE void toggleCompleted();

  signals:
    void gameChanged();
    void playChanged();
    void descriptionChanged();
    // The launch went through: the dialog closes.
    void launched();

  private:
    const RetroGame* found() const;

    FeatureEnv& env_;
    RetroStore& store_;
    QString id_;
    bool starting_ = false;
    bool describing_ = false;
    QString error_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  public:
    ~GameDialogModel() override { *alive_ = false; }
};

class SlotPicker : public QObject {
    Q_OBJECT
    QML_ELEMENT

  public:
    explicit SlotPicker(QObject* parent = nullptr);
    explicit SlotPicker(FeatureEnv& env, QObject* parent = nullptr);
    ~SlotPicker() override { *alive_ = false; }

    // Asks the core for the game's slots; then ready (with the first saved slot's place),
    // empty (no slot saved) or failed.
    Q_INVOKABLE void fetch(const QString& gameId);
    // Each record: slot, saved, image, modified, title ("Slot 3"), when ("Today, 9:05 PM" or
    // "Empty").
    static QVariantList records(const QJsonValue& reply, const QDateTime& now);

  signals:
    void ready(const QVariantList& records, int focusIndex);
    void empty();
    void failed(const QString& error);

  private:
    FeatureEnv& env_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class FoldersModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList folders READ folders NOTIFY changed)
    // Those of the folders that aren't on the disk: their rows say so.
    Q_PROPERTY(QStringList missing READ missing NOTIFY changed)
    Q_PROPERTY(bool scanning READ scanning NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)

  public:
    // Asks the user for a folder; done gets it, or nothing when cancelled.
    using Picker = std::function<void(std::function<void(std::optional<QString>)> done)>;

    explicit FoldersModel(QObject* parent = nullptr);
    FoldersModel(FeatureEnv& env, Picker picker, QObject* parent = nullptr);
    ~FoldersModel() override { *alive_ = false; }

    QStringList folders() const;
    QStringList missing() const;
    bool scanning() const;
    QString status() const;

    Q_INVOKABLE void remove(const QString& path);
    Q_INVOKABLE void addFolder();
    Q_INVOKABLE void scan();

  signals:
    void changed();

  private:
    FeatureEnv& env_;
    RetroStore& store_;
    Picker picker_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class PlayStatsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList figures READ figures CONSTANT)
    Q_PROPERTY(QVariantList mostPlayed READ mostPlayed CONSTANT)
    Q_PROPERTY(QVariantList recentSessions READ recentSessions CONSTANT)
    Q_PROPERTY(QString summary READ summary CONSTANT)
    Q_PROPERTY(QVariantList genres READ genres CONSTANT)
    Q_PROPERTY(bool heatmapShown READ heatmapShown CONSTANT)
    Q_PROPERTY(QVariantList heatmap READ heatmap NOTIFY accentChanged)
    // The heatmap's hour labels, one every six hours from midnight.
    Q_PROPERTY(QStringList hourLabels READ hourLabels CONSTANT)
    Q_PROPERTY(QColor accent READ accent WRITE setAccent NOTIFY accentChanged)

  public:
    explicit PlayStatsModel(QObject* parent = nullptr);
    explicit PlayStatsModel(FeatureEnv& env, QObject* parent = nullptr);

    QVariantList figures() const;
    QVariantList mostPlayed() const;
    QVariantList recentSessions() const;
    QString summary() const { return profileSummary(stats_); }
    QVariantList genres() const;
    bool heatmapShown() const;
    // Seven rows of {label, cells: [colour × 24]}.
    QVariantList heatmap() const;
    static QStringList hourLabels();
    QColor accent() const { return accent_; }
    void setAccent(const QColor& c);

  signals:
    void accentChanged();

  private:
    FeatureEnv& env_;
    std::shared_ptr<const RetroData> data_;
    QJsonObject stats_;
    QColor accent_ = QColor(0xE8, 0x45, 0x7C);
};

} // namespace vt::games
