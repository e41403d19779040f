/*
 * The starting side packs its arguments into one string, and the running side sorts that string
 * into a request. Nothing is checked for length or encoding when sending; classify_forwarded does
 * that on receipt.
 */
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

std::string forwarded_message(const QStringList& arguments) {
    // Stopping one short of the end skips a last "--play" with no value; a blank value is passed
    // over and the search goes on.
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i)
        if (arguments[i] == QLatin1String("--play") && !arguments[i + 1].trimmed().isEmpty())
            return std::string(kPlayPrefix) + arguments[i + 1].trimmed().toStdString();
    return forwarded_link(arguments).value_or(std::string());
}

LinkRequest classify_forwarded(std::string_view body) {
    if (body.empty()) return LinkRequest::front;
    // A bare prefix is no play request, and since it isn't a link either, it is refused below.
    const bool play = body.starts_with(kPlayPrefix) && body.size() > kPlayPrefix.size();
    if (body.size() > vt::platform::kMaxInstanceMessage ||
        (!play && !body.starts_with("vantrel://")))
        return LinkRequest::refuse;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoding happens on conversion to QString, so hasError means something only after this line.
    // Stateless makes a sequence cut off at the end count as an error.
    QString text = decoder.decode(QByteArrayView(body.data(), static_cast<qsizetype>(body.size())));
    if (decoder.hasError()) return LinkRequest::refuse;
    return play ? LinkRequest::play : LinkRequest::open;
}

} // namespace vt::host
