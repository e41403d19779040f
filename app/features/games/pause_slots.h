#pragma once
// The pause menu's save-state slots and discs: the slots read from the core, a save or a load
// picked from them, a disc change, and the transient message under the grid. A refused save
// keeps the slots it had; a refused load or disc change keeps the menu open and can be tried
// again. Every asynchronous answer first checks that the model still exists.

#include "frame/feature_env.h"

#include <QJsonValue>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace vt::games {

class PauseSlots : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString gameId READ gameId WRITE setGameId NOTIFY slotsChanged)
    Q_PROPERTY(QVariantList entries READ entries NOTIFY slotsChanged)
    Q_PROPERTY(QString mode READ mode NOTIFY modeChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool leaving READ leaving NOTIFY busyChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)

  public:
    explicit PauseSlots(QObject* parent = nullptr);
    explicit PauseSlots(FeatureEnv& env, QObject* parent = nullptr);
    ~PauseSlots() override;

    QString gameId() const { return gameId_; }
    void setGameId(const QString& id);
    QString mode() const { return mode_; }
    QVariantList entries() const { return slots_; }
    bool busy() const { return busy_; }
    bool leaving() const { return leaving_; }
    QString message() const { return message_; }

    // A slot's width for the room the grid has: four to a row with three gaps of 14, held
    // between 100 and 220.
    Q_INVOKABLE static double slotWidth(double available);

    // Re-reads the slots; a failure or an answer that is no list keeps the slots there were.
    Q_INVOKABLE void reload();
    // "save" or "load": the slot view in that mode, its slots read again.
    Q_INVOKABLE void show(const QString& mode);
    // "menu" or "disc": a view without slots.
    Q_INVOKABLE void setMode(const QString& mode);
    // The slot at that place in the list, saved to or loaded as the mode says.
    Q_INVOKABLE void pick(int index);
    // Puts in the disc of that index; closeRequested(true) once the core took it.
    Q_INVOKABLE void changeDisc(int index);
    // Set by the screen as it resumes or quits, so that no load or disc change follows.
    Q_INVOKABLE void markLeaving();
    // Shows the text for 4 s; a newer text replaces it and gets its own 4 s.
    Q_INVOKABLE void say(const QString& text);

  signals:
    void slotsChanged();
    void modeChanged();
    void busyChanged();
    void messageChanged();
    // The screen closes: after a load (the core resumes the game itself, resume false) or a
    // disc change (the screen resumes the game, resume true).
    void closeRequested(bool resume);

  private:
    void finish(const tl::expected<QJsonValue, QString>& r, bool resume, const QString& fallback);

    FeatureEnv& env_;
    QString gameId_;
    QString mode_ = QStringLiteral("menu");
    QVariantList slots_;
    bool busy_ = false;
    bool leaving_ = false;
    QString message_;
    int messageTimer_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vt::games
