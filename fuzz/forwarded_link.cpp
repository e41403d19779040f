// How a later start's command line reaches the running instance: the link is picked from the
// arguments (lines of the input) and sent; the whole input is also taken as a received body.
// A link picked from any command line is accepted when it fits a message; a body is opened only
// when it is a "vantrel://" text of valid UTF-8 within the message limit, and played only when
// it is "--play " and an address, as valid and as short.
#include "fuzz_input.h"

#include "link_forward.h"
#include "platform/single_instance.h"

#include <QString>
#include <QStringList>

using namespace vt;

namespace {

QString from_utf8(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Valid UTF-8 decodes and encodes back to the same bytes; anything else gains replacements.
bool valid_utf8(std::string_view bytes) {
    const QByteArray back = from_utf8(bytes).toUtf8();
    return std::string_view(back.constData(), static_cast<std::size_t>(back.size())) == bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = fuzz::text(data, size);
    QStringList arguments;
    for (auto rest = bytes;;) {
        const auto [line, after] = fuzz::split_line(rest);
        arguments << from_utf8(line);
        if (line.size() == rest.size()) break;
        rest = after;
    }
    if (const auto link = host::forwarded_link(arguments)) {
        if (!link->starts_with("vantrel://") ||
            link->find_first_of(std::string_view("\" \t", 3)) != std::string::npos)
            fuzz::fail("the link picked is not one whole vantrel:// word");
        if (link->size() <= platform::kMaxInstanceMessage &&
            host::classify_forwarded(*link) != host::LinkRequest::open)
            fuzz::fail("a link picked from a command line is refused by the running instance");
    }
    const auto request = host::classify_forwarded(bytes);
    const bool play =
        bytes.starts_with(host::kPlayPrefix) && bytes.size() > host::kPlayPrefix.size();
    const bool fits = bytes.size() <= platform::kMaxInstanceMessage && valid_utf8(bytes);
    const auto expected = bytes.empty()                             ? host::LinkRequest::front
                          : fits && play                            ? host::LinkRequest::play
                          : fits && bytes.starts_with("vantrel://") ? host::LinkRequest::open
                                                                    : host::LinkRequest::refuse;
    if (request != expected) fuzz::fail("a received body is classified wrongly");
    return 0;
}
