/*
 * Reads the environment on each call, so a changed variable counts at once, and strips all
 * trailing slashes, not just one.
 */
#include "input/endpoint.h"

namespace vt::input {

QString endpoint(const char* name, const QString& publicAddress) {
    QString address = qEnvironmentVariable(QByteArray("VANTREL_ENDPOINT_").append(name));
    if (address.trimmed().isEmpty()) address = publicAddress;
    while (address.endsWith(u'/'))
        address.chop(1);
    return address;
}

} // namespace vt::input
