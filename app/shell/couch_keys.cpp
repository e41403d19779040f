/*
 * Lets QML items answer the Back key and remote commands. An attached CouchKeys makes a CouchBack
 * or a CouchRemote when first asked for it; each registers a handler through the CouchKeysLink in
 * its constructor and takes it out by id in its destructor, so the link must outlive them. A
 * handler returns whether it took the key, and refuses while disabled or while its item is hidden.
 */
#include "shell/couch_keys.h"

#include "input/remote_table.h"
#include "shell/input_wiring.h"
#include "shell/shell.h"

#include <QQuickItem>

namespace vt::shell {
namespace {

class ProgramCouchKeys final : public CouchKeysLink {
  public:
    int addBack(std::function<bool()> handler) override {
        return Shell::instance()->addBackInterceptor(std::move(handler));
    }
    void removeBack(int id) override { Shell::instance()->removeBackInterceptor(id); }
    int addRemote(std::function<bool(input::RemoteCommand)> handler) override {
        return input::InputWiring::instance()->input().addHandler(std::move(handler));
    }
    void removeRemote(int id) override {
        input::InputWiring::instance()->input().removeHandler(id);
    }
};

// Whether the keys' item is on screen as far as it goes: an item that shows, or an object
// that is no item (always).
bool shows(const QObject* item) {
    if (!item) return false;
    const auto* quick = qobject_cast<const QQuickItem*>(item);
    return !quick || quick->isVisible();
}

} // namespace

CouchKeysLink& programCouchKeys() {
    // Made at first use and kept until the program exits, since the attached objects go on using
    // the one link.
    static ProgramCouchKeys link;
    return link;
}

CouchBack::CouchBack(QObject* item, CouchKeysLink& link, QObject* parent)
    : QObject(parent), item_(item), link_(link), id_(link.addBack([this] { return run(); })) {}

CouchBack::~CouchBack() {
    link_.removeBack(id_);
}

void CouchBack::setEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    emit enabledChanged();
}

void CouchBack::setAccepted(bool on) {
    if (on == accepted_) return;
    accepted_ = on;
    emit acceptedChanged();
}

bool CouchBack::run() {
    // With nothing connected to activated the key is refused, so merely having this object does
    // not swallow Back.
    if (!enabled_ || !shows(item_) ||
        !isSignalConnected(QMetaMethod::fromSignal(&CouchBack::activated)))
        return false;
    // Set anew for each press, before the signal: a directly connected listener may set it false
    // to refuse, and that refusal does not carry over to the next press.
    setAccepted(true);
    emit activated();
    return accepted_;
}

CouchRemote::CouchRemote(QObject* item, CouchKeysLink& link, QObject* parent)
    : QObject(parent), item_(item), link_(link),
      id_(link.addRemote([this](input::RemoteCommand command) { return run(command); })) {}

CouchRemote::~CouchRemote() {
    link_.removeRemote(id_);
}

void CouchRemote::setTarget(QObject* target) {
    if (target == target_) return;
    // A warning only: the target is still stored, and run() then finds no table and refuses each
    // command.
    if (target && !qobject_cast<input::RemoteTable*>(target))
        qWarning("input: %s keeps no remote table; CouchKeys.remote takes nothing for it",
                 target->metaObject()->className());
    target_ = target;
    emit targetChanged();
}

void CouchRemote::setEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    emit enabledChanged();
}

bool CouchRemote::run(input::RemoteCommand command) {
    if (!enabled_ || !shows(item_)) return false;
    auto* table = qobject_cast<input::RemoteTable*>(target_.data());
    return table && table->remoteCommand(command);
}

CouchKeys::CouchKeys(QObject* item, CouchKeysLink& link)
    : QObject(item), item_(item), link_(link) {}

CouchKeys* CouchKeys::qmlAttachedProperties(QObject* item) {
    // The item becomes the parent, so the attached object, with the handlers it registered, is
    // deleted along with it.
    return new CouchKeys(item, programCouchKeys());
}

CouchBack* CouchKeys::back() {
    if (!back_) back_ = new CouchBack(item_, link_, this);
    return back_;
}

CouchRemote* CouchKeys::remote() {
    if (!remote_) remote_ = new CouchRemote(item_, link_, this);
    return remote_;
}

} // namespace vt::shell
