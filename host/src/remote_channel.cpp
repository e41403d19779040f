/*
 * Gives the channel object its name; calls travel through its signal.
 */
#include "remote_channel.h"

namespace vt::host {

RemoteChannel::RemoteChannel(QObject* parent) : QObject(parent) {
    setObjectName(QString::fromLatin1(kName));
}

} // namespace vt::host
