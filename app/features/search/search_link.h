#pragma once
// SearchLink: search words waiting for the search screen, which takes them when it shows
// (a "vantrel://search" link or a remote's search hands them over). One per env.

#include "frame/feature_env.h"

#include <QObject>
#include <QVariant>

namespace vt::search {

class SearchLink : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariant pending READ pending WRITE setPending NOTIFY pendingChanged)

  public:
    using QObject::QObject;
    // The env's one, made on first ask.
    static SearchLink& of(FeatureEnv& env);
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
