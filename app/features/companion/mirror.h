#pragma once
// CompanionMirror: the screen in front as the connected phones see it. While at least one phone
// is connected it describes the screen every 300 ms and sends the description ("companion.screen")
// when its JSON text differs from the last one sent; at once after every state, after a "field"
// or "focus" from the phone, and 150 ms after an "action". With no phone it stops and forgets
// the last text, so the next phone to connect gets a description at once.
//
// It applies the phone's operations ("companionInput") to what the last description named:
// "field", "focus", "submit", "action" and "page"; an id that is gone is dropped.
//
// What it reads and presses is behind two seams: MirrorScreen (the walk over the window's items
// and what the phone's input does to them, quick_screen.h) and MirrorPages (the settings
// sections and the navigation around them). GUI thread only.

#include "bridge/core_link.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <map>
#include <vector>

namespace vt::companion {

using bridge::CoreLink;
using bridge::InputClock;

// One text box or control of the screen, as the phone is told of it ("id" included), and the
// object that stands for it on screen.
struct ScreenEntry {
    QJsonObject entry;
    QPointer<QObject> target;
};

// What a walk found, each list in screen order.
struct ScreenFound {
    std::vector<ScreenEntry> fields;
    std::vector<ScreenEntry> actions;
};

class MirrorScreen {
  public:
    virtual ~MirrorScreen() = default;
    virtual ScreenFound find() = 0;
    // The box or control is still on screen.
    virtual bool shows(QObject* target) const = 0;
    // Gives the box the focus (unless it has it) and scrolls it into view.
    virtual void show(QObject* box) = 0;
    // Replaces the box's whole text as the user's own edit, the caret after it, so that the
    // box's change actions run; nothing when the text is already that.
    virtual void setText(QObject* box, const QString& text) = 0;
    // Runs the box's submit action with its text.
    virtual void submit(QObject* box) = 0;
    // Scrolls the control into view and presses it.
    virtual void press(QObject* control) = 0;
};

class MirrorPages {
  public:
    virtual ~MirrorPages() = default;
    // The settings sections in rail order, each {"id", "title", "subtitle"}.
    virtual QJsonArray pages() const = 0;
    // The section shown now, while the settings tab is in front with nothing stacked above the
    // main screen; null otherwise.
    virtual QJsonValue page() const = 0;
    // Closes every popup, goes to the settings tab and opens the section; false, with nothing
    // done, when no section has that name.
    virtual bool open(const QString& name) = 0;
};

class CompanionMirror : public QObject {
    Q_OBJECT

  public:
    CompanionMirror(CoreLink& core, InputClock& clock, MirrorScreen& screen, MirrorPages& pages,
                    QObject* parent = nullptr);
    ~CompanionMirror() override;

    // The number of phones connected now, from every companion state.
    void follow(int connected);
    // One "companionInput" value.
    void input(const QJsonValue& operation);
    // Describes the screen and sends the description when it changed; the text built.
    QString sendScreen();

    bool mirroring() const { return timer_ != 0; }
    const QString& lastScreen() const { return lastScreen_; }

  private:
    QObject* field(const QJsonObject& operation) const;
    QObject* action(const QJsonObject& operation) const;
    void cancelTimers();

    CoreLink& core_;
    InputClock& clock_;
    MirrorScreen& screen_;
    MirrorPages& pages_;
    int timer_ = 0;      // the 300 ms description timer; 0 while no phone is connected
    int afterPress_ = 0; // the description 150 ms after an action
    QString lastScreen_;
    // What the last description named, by id.
    std::map<qint64, QPointer<QObject>> fields_;
    std::map<qint64, QPointer<QObject>> actions_;
};

} // namespace vt::companion
