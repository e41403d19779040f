// The channel "app.vantrel/remote": calls from the host to the interface ("open" with a link,
// "command" with a remote command name). The interface connects to `invoked`; nothing is queued,
// so a call before the interface listens has no effect.
#pragma once

#include <QObject>
#include <QVariant>

namespace vt::host {

class RemoteChannel : public QObject {
    Q_OBJECT
  public:
    static constexpr const char* kName = "app.vantrel/remote";
    explicit RemoteChannel(QObject* parent = nullptr);

    void invoke(const QString& method, const QVariant& argument) { emit invoked(method, argument); }

  signals:
    void invoked(const QString& method, const QVariant& argument);
};

} // namespace vt::host
