/*
 * Finds which of an object's properties have changed since they were last read and sends their
 * notify signals. The constructor lists the properties, prime() records their starting values, and
 * each refresh compares, stores and then signals.
 */
#include "features/player/property_notifier.h"

#include <QObject>

namespace vt::player {

PropertyNotifier::PropertyNotifier(QObject* owner) : owner_(owner) {
    const QMetaObject* meta = owner->metaObject();
    // Starting at the offset leaves out inherited properties. Signals with parameters are skipped
    // because notifyChanged invokes them with none.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        if (p.isConstant() || !p.hasNotifySignal() || p.notifySignal().parameterCount() != 0)
            continue;
        all_.push_back(static_cast<int>(watched_.size()));
        watched_.push_back({p, p.notifySignal(), {}});
    }
}

// Until this runs the stored values are invalid, so a refresh would report properties as changed
// that merely hold their first value.
void PropertyNotifier::prime() {
    for (Watched& w : watched_)
        w.last = w.property.read(owner_);
}

PropertyNotifier::Group PropertyNotifier::group(const QByteArrayList& names) const {
    Group out;
    for (int i = 0; i < watched_.size(); ++i)
        if (names.contains(QByteArray(watched_[i].property.name()))) out.push_back(i);
    // In debug builds this catches a name that is misspelt or not watched.
    Q_ASSERT(out.size() == names.size());
    return out;
}

QByteArrayList PropertyNotifier::refresh() {
    return notifyChanged(all_);
}

QByteArrayList PropertyNotifier::refresh(const Group& group) {
    return notifyChanged(group);
}

QByteArrayList PropertyNotifier::notifyChanged(const Group& indexes) {
    // Every value is taken before any signal goes out: a slot may change the model again, and
    // its own refresh then compares with what this one saw.
    QList<int> changed;
    for (int i : indexes) {
        QVariant now = watched_[i].property.read(owner_);
        if (now == watched_[i].last) continue;
        watched_[i].last = std::move(now);
        changed.push_back(i);
    }
    QByteArrayList names;
    for (int i : changed) {
        names.push_back(watched_[i].property.name());
        watched_[i].notify.invoke(owner_, Qt::DirectConnection);
    }
    return names;
}

} // namespace vt::player
