/*
 * Steps through the JSON text in in_, with pos_ as the single cursor that the methods move
 * forward. Parsing steps return false on failure, and the first failure is kept in failed_,
 * reason_ and error_at_, so a caller can return straight away and ask error() for the message
 * later. Containers are read as open, then next_key and colon, or next_element, before each value
 * until done is set, then close_object or close_array, which undo the depth that open counted.
 * Strings are unescaped into UTF-8, and numbers become u64, i64 or f64 by their form and size.
 */
#include "json_reader.h"

#include "base/text.h"
#include "decimal.h"
#include "json_writer.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace vt::retro_common::json {

// ---- failures ----

bool Reader::fail_at(std::string reason, std::size_t index) {
    // The first failure wins: a later one, raised while callers unwind, must not replace its
    // reason or place.
    if (failed_) return false;
    failed_ = true;
    positioned_ = true;
    error_at_ = index;
    reason_ = std::move(reason);
    return false;
}

bool Reader::fail(Syntax code) {
    return fail_at(std::string(syntax_text(code)), std::min(pos_, in_.size()));
}

// For a byte that was looked at but not consumed: the index goes one past it, so that error()
// counts it. In {x the cursor is at 1, the index is 2 and the column is 2, the place of x.
bool Reader::fail_peek(Syntax code) {
    return fail_at(std::string(syntax_text(code)), std::min(in_.size(), pos_ + 1));
}

// Records a reason without a place; fix_position later pins it to wherever the cursor then stands,
// and until that is called error() returns the bare reason.
bool Reader::fail_custom(std::string reason) {
    if (failed_) return false;
    failed_ = true;
    positioned_ = false;
    reason_ = std::move(reason);
    return false;
}

void Reader::fix_position() {
    if (failed_ && !positioned_) {
        positioned_ = true;
        error_at_ = std::min(pos_, in_.size());
    }
}

std::string Reader::error() const {
    if (!positioned_) return reason_;
    std::size_t line = 1, column = 0;
    // Lines start at 1, and the column is the number of bytes, not characters, between the last
    // newline and the index.
    for (std::size_t i = 0; i < error_at_; ++i) {
        if (in_[i] == '\n') {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    }
    std::string out = reason_;
    out += " at line ";
    write_uint(out, line);
    out += " column ";
    write_uint(out, column);
    return out;
}

// ---- tokens ----

int Reader::peek_token() {
    while (pos_ < in_.size()) {
        const char c = in_[pos_];
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
        ++pos_;
    }
    return byte();
}

// Each byte is consumed before it is compared, so the failure's column takes in the wrong byte.
bool Reader::parse_ident(std::string_view rest) {
    for (char expected : rest) {
        const int c = byte();
        if (c < 0) return fail(Syntax::eof_value);
        ++pos_;
        if (c != static_cast<unsigned char>(expected)) return fail(Syntax::expected_ident);
    }
    return true;
}

bool Reader::hex4(std::uint16_t& out) {
    if (in_.size() - pos_ < 4) {
        pos_ = in_.size();
        return fail(Syntax::eof_string);
    }
    unsigned value = 0;
    bool ok = true;
    for (int k = 0; k < 4; ++k) {
        const char c = in_[pos_ + static_cast<std::size_t>(k)];
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            ok = false;
        value = value * 16 + digit;
    }
    // All four places are passed before a bad digit is reported, so the error lies after the whole
    // group.
    pos_ += 4;
    if (!ok) return fail(Syntax::invalid_escape);
    out = static_cast<std::uint16_t>(value);
    return true;
}

namespace {

// Writes cp as one to four UTF-8 bytes. 0xE9 takes two: 0xC0 | 3 gives 0xC3 and 0x80 | 0x29 gives
// 0xA9. Surrogates are not checked for here; parse_escape keeps them out.
void append_code_point(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

bool Reader::parse_escape(std::string& out) {
    const int c = byte();
    if (c < 0) return fail(Syntax::eof_string);
    ++pos_;
    switch (c) {
    case '"':
        out += '"';
        return true;
    case '\\':
        out += '\\';
        return true;
    case '/':
        out += '/';
        return true;
    case 'b':
        out += '\b';
        return true;
    case 'f':
        out += '\f';
        return true;
    case 'n':
        out += '\n';
        return true;
    case 'r':
        out += '\r';
        return true;
    case 't':
        out += '\t';
        return true;
    case 'u':
        break;
    default:
        return fail(Syntax::invalid_escape);
    }
    std::uint16_t first = 0;
    if (!hex4(first)) return false;
    if (first >= 0xDC00 && first <= 0xDFFF) return fail(Syntax::lone_leading_surrogate);
    if (first < 0xD800 || first > 0xDBFF) {
        append_code_point(out, first);
        return true;
    }
    // A leading surrogate: its trailing half must follow as a second escape.
    for (char expected : {'\\', 'u'}) {
        const int next = byte();
        if (next < 0) return fail(Syntax::eof_string);
        ++pos_;
        if (next != expected) return fail(Syntax::unexpected_end_of_hex_escape);
    }
    std::uint16_t second = 0;
    if (!hex4(second)) return false;
    if (second < 0xDC00 || second > 0xDFFF) return fail(Syntax::lone_leading_surrogate);
    // Each half carries ten bits. For D83D DE00 that is 0x3D << 10 | 0x200 = 0xF600, and adding
    // 0x10000 gives 0x1F600.
    append_code_point(out, 0x10000 + ((static_cast<std::uint32_t>(first - 0xD800) << 10) |
                                      static_cast<std::uint32_t>(second - 0xDC00)));
    return true;
}

// After the opening quote. Raw bytes must be valid UTF-8, checked once the string is closed.
bool Reader::parse_string(std::string& out) {
    out.clear();
    bool ascii = true;
    // run marks the start of the bytes not yet copied, so plain stretches are appended in one
    // piece and only escapes are handled singly.
    std::size_t run = pos_;
    for (;;) {
        while (pos_ < in_.size()) {
            const auto c = static_cast<unsigned char>(in_[pos_]);
            if (c == '"' || c == '\\' || c < 0x20) break;
            if (c >= 0x80) ascii = false;
            ++pos_;
        }
        if (pos_ == in_.size()) return fail(Syntax::eof_string);
        const char c = in_[pos_];
        out.append(in_.substr(run, pos_ - run));
        ++pos_;
        if (c == '"') break;
        if (c != '\\') return fail(Syntax::control_character);
        if (!parse_escape(out)) return false;
        run = pos_;
    }
    // Escapes write valid UTF-8 by themselves, so the check is needed only when a raw byte of 0x80
    // or more was seen.
    if (!ascii && !text::valid_utf8(out)) return fail(Syntax::invalid_code_point);
    return true;
}

// ---- numbers ----

bool Reader::number_from_text(std::size_t start, bool positive, bool nonzero, Number& out) {
    // The text starts after any minus sign, so the sign is put back from positive; this keeps -0.0
    // negative.
    const double value = decimal_value(in_.substr(start, pos_ - start));
    if (std::isinf(value) && nonzero && !skipping_) return fail(Syntax::number_out_of_range);
    out.kind = Number::Kind::f64;
    out.f = positive ? value : -value;
    return true;
}

// After the digits of the whole part: a fraction and an exponent, when they follow.
bool Reader::parse_fraction(bool positive, std::size_t start, bool nonzero, Number& out) {
    if (byte() == '.') {
        ++pos_;
        const std::size_t digits = pos_;
        while (byte() >= '0' && byte() <= '9') {
            if (byte() != '0') nonzero = true;
            ++pos_;
        }
        // At least one digit must follow the point: 1. at the end of the input is an EOF, and 1.x
        // is an invalid number.
        if (pos_ == digits)
            return fail_peek(byte() < 0 ? Syntax::eof_value : Syntax::invalid_number);
    }
    if (byte() == 'e' || byte() == 'E') {
        ++pos_;
        bool positive_exponent = true;
        if (byte() == '+' || byte() == '-') {
            positive_exponent = byte() == '+';
            ++pos_;
        }
        const int c = byte();
        if (c < 0) return fail(Syntax::eof_value);
        ++pos_;
        if (c < '0' || c > '9') return fail(Syntax::invalid_number);
        std::int64_t exponent = c - '0';
        while (byte() >= '0' && byte() <= '9') {
            exponent = exponent * 10 + (byte() - '0');
            ++pos_;
            // Stopping here keeps exponent far from overflowing its 64 bits. A zero significand or
            // a negative exponent makes the result zero, and the remaining digits are still
            // consumed so that the cursor ends after the number. While skipping_ is set, a number
            // that is too large also passes, with zero as its value.
            if (exponent > std::numeric_limits<std::int32_t>::max()) {
                if (nonzero && positive_exponent && !skipping_)
                    return fail(Syntax::number_out_of_range);
                while (byte() >= '0' && byte() <= '9')
                    ++pos_;
                out.kind = Number::Kind::f64;
                out.f = positive ? 0.0 : -0.0;
                return true;
            }
        }
    }
    return number_from_text(start, positive, nonzero, out);
}

// At the first digit (after a '-' for a negative number).
bool Reader::parse_integer(bool positive, Number& out) {
    const std::size_t start = pos_;
    const int c = byte();
    if (c < 0) return fail(Syntax::eof_value);
    ++pos_;
    if (c == '0') {
        if (byte() >= '0' && byte() <= '9') return fail_peek(Syntax::invalid_number);
    } else if (c < '1' || c > '9') {
        return fail(Syntax::invalid_number);
    }
    std::uint64_t significand = static_cast<std::uint64_t>(c - '0');
    bool fits = true;
    while (byte() >= '0' && byte() <= '9') {
        const auto digit = static_cast<std::uint64_t>(byte() - '0');
        // Tested before multiplying, since the product would wrap. With 1844674407370955161 held,
        // a 5 still fits and gives the largest u64, but a 6 does not. After that significand is
        // useless, and the number is read again from its text as f64.
        if (significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) fits = false;
        significand = significand * 10 + digit;
        ++pos_;
    }
    const bool nonzero = c != '0';
    if (byte() == '.' || byte() == 'e' || byte() == 'E' || !fits)
        return parse_fraction(positive, start, nonzero, out);
    if (positive) {
        out.kind = Number::Kind::u64;
        out.u = significand;
    } else if (significand == 0) {
        // -0 becomes an unsigned zero, while -0.0 goes through parse_fraction and keeps its sign.
        out.kind = Number::Kind::u64;
        out.u = 0;
    } else if (significand <=
               static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
        out.kind = Number::Kind::i64;
        // Negating in unsigned arithmetic reaches the smallest i64, whose magnitude,
        // 9223372036854775808, does not fit in a positive i64.
        out.i = static_cast<std::int64_t>(0 - significand);
    } else {
        out.kind = Number::Kind::f64;
        out.f = -static_cast<double>(significand);
    }
    return true;
}

bool Reader::read_number_after_sign(int c, Number& out) {
    if (c == '-') {
        ++pos_;
        return parse_integer(false, out);
    }
    return parse_integer(true, out);
}

bool Reader::open() {
    // A refused open leaves depth_ unchanged, so only a successful one may be matched by a close.
    if (depth_ >= kMaxDepth) return fail_peek(Syntax::recursion_limit);
    ++depth_;
    ++pos_;
    return true;
}

// The step before a member or an element: done at the closing mark end, else past the comma
// that stands between two, c the byte where the next one starts.
bool Reader::separator(int end, Syntax no_comma, Syntax eof, bool& first, bool& done, int& c) {
    done = false;
    c = peek_token();
    if (c == end) {
        done = true;
        return true;
    }
    // A comma before the first item is not consumed; it is handed back in c, and the step that
    // reads the item has to refuse it, as next_key does.
    if (c == ',' && !first) {
        ++pos_;
        c = peek_token();
    } else if (c >= 0) {
        if (!first) return fail_peek(no_comma);
    } else {
        return fail_peek(eof);
    }
    first = false;
    // True only after a comma, since an end mark without one returned above.
    if (c == end) return fail_peek(Syntax::trailing_comma);
    if (c < 0) return fail_peek(Syntax::eof_value);
    return true;
}

bool Reader::next_key(bool& first, bool& done, std::string& key) {
    int c = 0;
    if (!separator('}', Syntax::expected_object_comma_or_end, Syntax::eof_object, first, done, c))
        return false;
    if (done) return true;
    if (c == '"') {
        ++pos_;
        return parse_string(key);
    }
    return fail_peek(Syntax::key_must_be_string);
}

bool Reader::colon() {
    const int c = peek_token();
    if (c == ':') {
        ++pos_;
        return true;
    }
    return fail_peek(c < 0 ? Syntax::eof_object : Syntax::expected_colon);
}

// The closing brace, taken also after a failure inside the object: the failure keeps its reason,
// and one without a position takes the place this step reached.
bool Reader::close_object() {
    --depth_;
    const int c = peek_token();
    if (c == '}') {
        ++pos_;
        return !failed_;
    }
    if (failed_) return false;
    if (c == ',') return fail_peek(Syntax::trailing_comma);
    return fail_peek(c < 0 ? Syntax::eof_object : Syntax::trailing_characters);
}

bool Reader::next_element(bool& first, bool& done) {
    int c = 0;
    return separator(']', Syntax::expected_list_comma_or_end, Syntax::eof_list, first, done, c);
}

bool Reader::close_array() {
    --depth_;
    const int c = peek_token();
    if (c == ']') {
        ++pos_;
        return !failed_;
    }
    if (c == ',') {
        // Looks past the comma to tell [1,] from an array with more elements than the caller read:
        // a bracket means a trailing comma, anything else trailing characters.
        ++pos_;
        const bool bracket = peek_token() == ']';
        if (failed_) return false;
        return fail_peek(bracket ? Syntax::trailing_comma : Syntax::trailing_characters);
    }
    if (failed_) return false;
    return fail_peek(c < 0 ? Syntax::eof_list : Syntax::trailing_characters);
}

// Only whitespace may follow the top-level value; peek_token skips it.
bool Reader::end() {
    if (peek_token() >= 0) return fail_peek(Syntax::trailing_characters);
    return true;
}

} // namespace vt::retro_common::json
