#pragma once
// LiveAddresses: a tune's stream addresses, tried in order until one starts. An address whose
// scheme isn't a stream's, or that the player reports failing before the stream showed a
// position, gives way to the next; with none left the tune ends with its error. Each address
// is opened with the same player settings. Made and owned by a LiveSession, whose life it
// shares; only the session's newest tune may go on.

#include "features/livetv/player/live_rules.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace vt::livetv {

class LiveSession;

class LiveAddresses {
  public:
    explicit LiveAddresses(LiveSession& session) : s_(session) {}

    // The core's addresses for the session's current tune: the first is opened.
    void start(TuneAddresses addresses);
    // The player's error before the stream showed a position.
    void failed(const QString& why);

    const QStringList& urls() const { return addresses_.urls; }
    int index() const { return index_; }
    const QMap<QString, QString>& headers() const { return addresses_.headers; }

  private:
    void open();
    void next(const QString& why);
    void configure(int tune, int index);

    LiveSession& s_;
    TuneAddresses addresses_;
    int index_ = 0;
};

} // namespace vt::livetv
