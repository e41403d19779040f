#include "link_forward.h"

#include "platform/single_instance.h"

#include <QStringDecoder>

namespace vt::host {

std::optional<std::string> forwarded_link(const QStringList& arguments) {
    // Searched in the whole command line as one text, as a shell would have passed it.
    const QString line = arguments.join(u' ');
    const qsizetype start = line.indexOf(QStringLiteral("vantrel://"));
    if (start < 0) return std::nullopt;
    qsizetype end = start;
    while (end < line.size() && line[end] != u'"' && line[end] != u' ' && line[end] != u'\t')
        ++end;
    return line.mid(start, end - start).toStdString();
}

LinkRequest classify_forwarded(std::string_view body) {
    if (body.empty()) return LinkRequest::front;
    if (body.size() > vt::platform::kMaxInstanceMessage || !body.starts_with("vantrel://"))
        return LinkRequest::refuse;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(body.data(), static_cast<qsizetype>(body.size())));
    if (decoder.hasError()) return LinkRequest::refuse;
    return LinkRequest::open;
}

} // namespace vt::host
