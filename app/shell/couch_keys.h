#pragma once
// CouchKeys: a screen's couch keys, attached to its root item.
//
//   CouchKeys.back.enabled: model.confirming
//   CouchKeys.back.onActivated: CouchKeys.back.accepted = model.onBack()
//   CouchKeys.remote.target: model // a RemoteTable (input/remote_table.h)
//
// Back: `activated()` runs when Back comes before the page pops (after the open pop-ups close),
// newest handler first; `accepted` is true as it runs, and a handler that sets it false passes
// Back on to the older handlers and the navigation. Remote: every remote command goes to the
// target's table before the older screens' and the interface-wide action. Each part joins
// the program's keys when QML first names it and leaves with its item; it is asked only while
// enabled and while its item shows (a covered page, a hidden tab), so a screen never adds or
// removes a handler by hand. GUI thread only.

#include "input/remote_command.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace vt::shell {

// Where the handlers go: the shell's back interceptors and remote input's screen handlers in
// the program, a fake in tests.
class CouchKeysLink {
  public:
    virtual ~CouchKeysLink() = default;
    virtual int addBack(std::function<bool()> handler) = 0;
    virtual void removeBack(int id) = 0;
    virtual int addRemote(std::function<bool(input::RemoteCommand)> handler) = 0;
    virtual void removeRemote(int id) = 0;
};

// The program's: Shell's interceptors and the program's remote input.
CouchKeysLink& programCouchKeys();

// The item's Back handler.
class CouchBack : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool accepted READ accepted WRITE setAccepted NOTIFY acceptedChanged)

  public:
    CouchBack(QObject* item, CouchKeysLink& link, QObject* parent);
    ~CouchBack() override;

    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    bool accepted() const { return accepted_; }
    void setAccepted(bool on);
    // Back reaching the handler: true when it took it.
    bool run();

  signals:
    void activated();
    void enabledChanged();
    void acceptedChanged();

  private:
    QPointer<QObject> item_;
    CouchKeysLink& link_;
    int id_;
    bool enabled_ = true;
    bool accepted_ = true;
};

// The item's remote commands, handed to its model's table.
class CouchRemote : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QObject* target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)

  public:
    CouchRemote(QObject* item, CouchKeysLink& link, QObject* parent);
    ~CouchRemote() override;

    QObject* target() const { return target_; }
    // A target that isn't a RemoteTable takes nothing (and is warned about).
    void setTarget(QObject* target);
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    // A command reaching the screen: true when its table took it.
    bool run(input::RemoteCommand command);

  signals:
    void targetChanged();
    void enabledChanged();

  private:
    QPointer<QObject> item_;
    CouchKeysLink& link_;
    int id_;
    QPointer<QObject> target_;
    bool enabled_ = true;
};

class CouchKeys : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("CouchKeys is an attached property.")
    QML_ATTACHED(CouchKeys)
    Q_PROPERTY(vt::shell::CouchBack* back READ back CONSTANT)
    Q_PROPERTY(vt::shell::CouchRemote* remote READ remote CONSTANT)

  public:
    // item is what the keys are attached to; they are its children.
    CouchKeys(QObject* item, CouchKeysLink& link);
    static CouchKeys* qmlAttachedProperties(QObject* item);

    // Made, and joined to the program's keys, when first asked for.
    CouchBack* back();
    CouchRemote* remote();

  private:
    QObject* item_;
    CouchKeysLink& link_;
    CouchBack* back_ = nullptr;
    CouchRemote* remote_ = nullptr;
};

} // namespace vt::shell
