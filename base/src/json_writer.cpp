/*
 * Appends single JSON values to a string the caller owns; commas, colons and brackets are left to
 * the caller. Text is scanned first, so that plain text is copied in one piece and only the rest
 * pays for UTF-8 checks and escaping. Doubles start from the shortest scientific digits, which are
 * then laid out again in plain or exponent form.
 */
#include "json_writer.h"

#include "base/text.h"

#include <charconv>
#include <cmath>

namespace vt::retro_common::json {
namespace {

// Bytes from 0x80 up need no escape, but they make the UTF-8 check necessary.
bool needs_work(unsigned char c) {
    return c < 0x20 || c == '"' || c == '\\' || c >= 0x80;
}

void write_escaped(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    // Start of the stretch not yet copied. It is flushed before each escape and once after the
    // loop, so UTF-8 sequences pass through unsplit.
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text.substr(run, i - run));
        run = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    out.append(text.substr(run));
}

} // namespace

void write_string(std::string& out, std::string_view text) {
    out += '"';
    bool plain = true;
    bool ascii = true;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (needs_work(c)) {
            plain = false;
            if (c >= 0x80) ascii = false;
        }
    }
    if (plain) {
        out.append(text);
    } else if (ascii || text::valid_utf8(text)) {
        write_escaped(out, text);
    } else {
        write_escaped(out, text::lossy_utf8(text));
    }
    out += '"';
}

void write_double(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // Shortest digits with their exponent: "-d.ddde+XX".
    char buf[40];
    const auto done = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(done.ptr - buf));
    if (sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    const std::size_t e_at = sci.find('e');
    std::string_view mantissa = sci.substr(0, e_at);
    int exponent = 0;
    // from_chars accepts a minus but no plus, so a plus is stepped over.
    std::from_chars(sci.data() + e_at + (sci[e_at + 1] == '+' ? 2 : 1), sci.data() + sci.size(),
                    exponent);
    char digits[24];
    std::size_t n = 0;
    for (char c : mantissa)
        if (c != '.') digits[n++] = c;
    const std::string_view d(digits, n);
    // With digits 12345 and exponent 3, four digits go before the point: 1234.5. For 60 the digit
    // 6 and exponent 1 give "6", one zero and ".0". For 0.00015 the digits 15 and exponent -4 give
    // "0.", three zeros and "15".
    if (exponent >= -5 && exponent < 16) {
        if (exponent >= 0) {
            const auto whole = static_cast<std::size_t>(exponent) + 1;
            if (n <= whole) {
                out.append(d);
                out.append(whole - n, '0');
                out += ".0";
            } else {
                out.append(d.substr(0, whole));
                out += '.';
                out.append(d.substr(whole));
            }
        } else {
            out += "0.";
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out.append(d);
        }
        return;
    }
    out += d[0];
    if (n > 1) {
        out += '.';
        out.append(d.substr(1));
    }
    // write_int drops the plus and the padding zero of the scientific form: 1e+16 becomes 1e16,
    // and 1.5e-07 becomes 1.5e-7.
    out += 'e';
    write_int(out, exponent);
}

void write_uint(std::string& out, std::uint64_t value) {
    char buf[24];
    const auto done = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, done.ptr);
}

void write_int(std::string& out, std::int64_t value) {
    char buf[24];
    const auto done = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, done.ptr);
}

} // namespace vt::retro_common::json
