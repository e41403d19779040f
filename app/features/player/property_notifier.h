#pragma once
// PropertyNotifier: sends a view model's NOTIFY signals for exactly the properties whose values
// changed since the view last saw them. The model changes its fields freely and calls refresh()
// (every property) or refresh(group) (a few, for a frequent change such as the position), so
// a binding is re-evaluated only when what it reads has changed.
//
// Every property of the owner's own class that has a NOTIFY signal without arguments is
// watched; CONSTANT ones are not. GUI thread only.

#include <QByteArrayList>
#include <QList>
#include <QMetaProperty>
#include <QVariant>

class QObject;

namespace vt::player {

class PropertyNotifier {
  public:
    // A few watched properties, by name; refreshed on their own.
    using Group = QList<int>;

    explicit PropertyNotifier(QObject* owner);
    // Takes the current values as seen, without notifying; once the owner can answer reads.
    void prime();
    Group group(const QByteArrayList& names) const;
    // Notifies each changed property; returns the names of those that changed.
    QByteArrayList refresh();
    QByteArrayList refresh(const Group& group);

  private:
    struct Watched {
        QMetaProperty property;
        QMetaMethod notify;
        QVariant last;
    };
    QByteArrayList notifyChanged(const Group& indexes);

    QObject* owner_;
    QList<Watched> watched_;
    Group all_;
};

} // namespace vt::player
