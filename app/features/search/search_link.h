#pragma once
// SearchLink: search words waiting for the search screen, which takes them when it shows
// (a "vantrel://search" link or a remote's search hands them over).

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace vt::search {

class SearchLink : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariant pending READ pending WRITE setPending NOTIFY pendingChanged)

  public:
    using QObject::QObject;
    static SearchLink* instance();
    static SearchLink* create(QQmlEngine*, QJSEngine*);
    // A text, or null when nothing waits.
    QVariant pending() const { return pending_; }
    void setPending(const QVariant& words);
    // Gives the waiting words and clears them.
    Q_INVOKABLE QVariant take();

  signals:
    void pendingChanged();

  private:
    QVariant pending_;
};

} // namespace vt::search
