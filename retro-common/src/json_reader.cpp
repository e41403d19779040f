/*
 * Parses JSON by recursive descent over one text, either into typed fields, into a generic Value,
 * or past a value nobody wants. Each step returns false on failure, and the first failure is kept
 * in the reader with its reason and position, so callers just pass the false on. Objects and
 * arrays follow one order: open, then next_key with colon or next_element before each value until
 * done, then the matching close. That close is also made after a failure inside, which keeps the
 * depth count balanced. Calling end last rejects anything but white space after the value.
 */
#include "json_reader.h"

#include "decimal.h"
#include "json_writer.h"
#include "retro_common/text.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace vt::retro_common::json {

// The switch has no default, so a compiler can warn when a new code lacks its text; the last
// return serves values outside the enumeration.
std::string_view syntax_text(Syntax code) {
    switch (code) {
    case Syntax::eof_value:
        return "EOF while parsing a value";
    case Syntax::eof_object:
        return "EOF while parsing an object";
    case Syntax::eof_list:
        return "EOF while parsing a list";
    case Syntax::eof_string:
        return "EOF while parsing a string";
    case Syntax::expected_value:
        return "expected value";
    case Syntax::expected_ident:
        return "expected ident";
    case Syntax::expected_colon:
        return "expected `:`";
    case Syntax::expected_object_comma_or_end:
        return "expected `,` or `}`";
    case Syntax::expected_list_comma_or_end:
        return "expected `,` or `]`";
    case Syntax::key_must_be_string:
        return "key must be a string";
    case Syntax::trailing_comma:
        return "trailing comma";
    case Syntax::trailing_characters:
        return "trailing characters";
    case Syntax::invalid_escape:
        return "invalid escape";
    case Syntax::invalid_number:
        return "invalid number";
    case Syntax::number_out_of_range:
        return "number out of range";
    case Syntax::invalid_code_point:
        return "invalid unicode code point";
    case Syntax::control_character:
        return "control character (\\u0000-\\u001F) found while parsing a string";
    case Syntax::lone_leading_surrogate:
        return "lone leading surrogate in hex escape";
    case Syntax::unexpected_end_of_hex_escape:
        return "unexpected end of hex escape";
    case Syntax::recursion_limit:
        return "recursion limit exceeded";
    }
    return "invalid JSON";
}

std::string describe(const Number& number) {
    std::string out;
    switch (number.kind) {
    case Number::Kind::u64:
        out = "integer `";
        write_uint(out, number.u);
        break;
    case Number::Kind::i64:
        out = "integer `";
        write_int(out, number.i);
        break;
    case Number::Kind::f64:
        out = "floating point `";
        write_double(out, number.f);
        break;
    }
    out += '`';
    return out;
}

// A text quoted for a message: quotes, backslashes and control characters escaped.
std::string describe_text(std::string_view text) {
    // Goes byte by byte. Bytes from 0x80 up are copied as they are, so UTF-8 sequences stay whole
    // in the message.
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "string \"";
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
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
        case 0:
            out += "\\0";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += "\\u{";
                if (c >= 16) out += kHex[c >> 4];
                out += kHex[c & 15];
                out += '}';
            } else {
                out += ch;
            }
        }
    }
    out += '"';
    return out;
}

// Arrays and objects are named by kind alone, without their contents. The caller chooses the word
// for null.
std::string describe(const Value& value, std::string_view null_word) {
    switch (value.kind) {
    case Value::Kind::null:
        return std::string(null_word);
    case Value::Kind::boolean:
        return value.boolean ? "boolean `true`" : "boolean `false`";
    case Value::Kind::number:
        return describe(value.number);
    case Value::Kind::string:
        return describe_text(value.text);
    case Value::Kind::array:
        return "sequence";
    case Value::Kind::object:
        return "map";
    }
    return "value";
}

// ---- failures ----

bool Reader::fail_at(std::string reason, std::size_t index) {
    // The first failure wins. Later ones, such as a close made after an error inside the object,
    // must not replace its reason. The result is false in both cases, so callers can return it
    // directly.
    if (failed_) return false;
    failed_ = true;
    positioned_ = true;
    error_at_ = index;
    reason_ = std::move(reason);
    return false;
}

// The position is the count of bytes consumed, so this form suits an offending byte that has
// already been taken.
bool Reader::fail(Syntax code) {
    return fail_at(std::string(syntax_text(code)), std::min(pos_, in_.size()));
}

// For an offending byte that was only looked at: one more than pos_ puts it inside the counted
// range. In "[1 2]" the 2 is at index 3, so the error is at column 4. At the end of the input the
// count stays at its length.
bool Reader::fail_peek(Syntax code) {
    return fail_at(std::string(syntax_text(code)), std::min(in_.size(), pos_ + 1));
}

// Leaves the position open until fix_position fills it in; until then error gives the reason
// alone.
bool Reader::fail_custom(std::string reason) {
    if (failed_) return false;
    failed_ = true;
    positioned_ = false;
    reason_ = std::move(reason);
    return false;
}

void Reader::fix_position() {
    // Does nothing for a failure that already has its place, so it can be called after any failing
    // step.
    if (failed_ && !positioned_) {
        positioned_ = true;
        error_at_ = std::min(pos_, in_.size());
    }
}

std::string Reader::error() const {
    if (!positioned_) return reason_;
    // Lines count from 1, and the column is the number of bytes, not characters, since the last
    // newline. An error right after a newline is therefore at column 0.
    std::size_t line = 1, column = 0;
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
    // Only white space is consumed. The byte returned stays in place for the caller to take, and a
    // negative result means the input has ended.
    while (pos_ < in_.size()) {
        const char c = in_[pos_];
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
        ++pos_;
    }
    return byte();
}

// The caller has taken the first letter, so rest is "ull" for null. A wrong byte is consumed
// before the failure and so lies within the reported column.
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
    // pos_ never passes the input's size, so the subtraction can't wrap. With fewer than four
    // bytes left the error is put at the end of the input.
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
        // A bad digit counts as 0 and the loop goes on, so all four bytes are consumed before the
        // failure is reported behind them.
        value = value * 16 + digit;
    }
    pos_ += 4;
    if (!ok) return fail(Syntax::invalid_escape);
    out = static_cast<std::uint16_t>(value);
    return true;
}

namespace {

// Writes UTF-8 of one to four bytes: U+00E9 is below 0x800 and becomes 0xC0 | 3 and 0x80 | 0x29,
// that is C3 A9. Surrogates would give ill-formed output; parse_escape keeps them out.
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

// Starts after the backslash. The escape's byte is consumed before it is judged, so an unknown one
// is included in the error's column.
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
    // A trailing half can't come first. Past the next test, first is a leading half, 0xD800 to
    // 0xDBFF.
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
    // Each half carries ten bits. For D83D DE00 they are 0x3D and 0x200, so 0x3D << 10 | 0x200 is
    // 0xF600, and adding 0x10000 gives U+1F600.
    append_code_point(out, 0x10000 + ((static_cast<std::uint32_t>(first - 0xD800) << 10) |
                                      static_cast<std::uint32_t>(second - 0xDC00)));
    return true;
}

// After the opening quote. Raw bytes must be valid UTF-8, checked once the string is closed.
bool Reader::parse_string(std::string& out) {
    out.clear();
    bool ascii = true;
    // run marks the start of the plain stretch not yet copied, so such stretches are appended in
    // one go and only escapes are handled singly.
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
        // The next stretch begins behind the escape, whose decoded text is already in out.
        run = pos_;
    }
    // Escapes append well-formed UTF-8, so a string whose raw bytes were all ASCII needs no check.
    if (!ascii && !text::valid_utf8(out)) return fail(Syntax::invalid_code_point);
    return true;
}

// ---- numbers ----

bool Reader::number_from_text(std::size_t start, bool positive, bool nonzero, Number& out) {
    // start is behind the sign, so the slice is the magnitude and the sign is put on afterwards;
    // this way -0.0 keeps its sign.
    const double value = decimal_value(in_.substr(start, pos_ - start));
    // A value too large for a double is an error when it is wanted, but not while it is being
    // skipped.
    if (std::isinf(value) && nonzero && !skipping_) return fail(Syntax::number_out_of_range);
    out.kind = Number::Kind::f64;
    out.f = positive ? value : -value;
    return true;
}

// After the digits of the whole part: a fraction and an exponent, when they follow.
bool Reader::parse_fraction(bool positive, std::size_t start, bool nonzero, Number& out) {
    // Also reached for a whole number too large for 64 bits. Then neither part follows, and the
    // digits from start are converted to a double.
    if (byte() == '.') {
        ++pos_;
        const std::size_t digits = pos_;
        while (byte() >= '0' && byte() <= '9') {
            if (byte() != '0') nonzero = true;
            ++pos_;
        }
        // At least one digit must follow the point, so "1." and "1.e5" fail.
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
        // The exponent is added up just to catch one beyond 32 bits; for the rest number_from_text
        // converts the text itself. Leaving the loop at that limit also keeps the 64-bit sum from
        // overflowing.
        while (byte() >= '0' && byte() <= '9') {
            exponent = exponent * 10 + (byte() - '0');
            ++pos_;
            if (exponent > std::numeric_limits<std::int32_t>::max()) {
                // With such an exponent the result is either out of range or zero: 1e9999999999
                // fails, while 1e-9999999999 and 0e9999999999 give 0. A skipped number passes too,
                // and its remaining digits must still be consumed.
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
        // A leading zero may not be followed by another digit: 0 and 0.5 are numbers, 01 is not.
        if (byte() >= '0' && byte() <= '9') return fail_peek(Syntax::invalid_number);
    } else if (c < '1' || c > '9') {
        return fail(Syntax::invalid_number);
    }
    std::uint64_t significand = static_cast<std::uint64_t>(c - '0');
    bool fits = true;
    while (byte() >= '0' && byte() <= '9') {
        const auto digit = static_cast<std::uint64_t>(byte() - '0');
        // Tests before multiplying whether significand * 10 + digit still fits. With
        // 1844674407370955161 so far, a 5 just reaches the largest value and a 6 does not. After
        // that the significand may wrap, which does no harm because it is no longer used once fits
        // is false.
        if (significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) fits = false;
        significand = significand * 10 + digit;
        ++pos_;
    }
    // Leading zeros are refused above, so the first digit alone tells whether the whole part is
    // zero.
    const bool nonzero = c != '0';
    if (byte() == '.' || byte() == 'e' || byte() == 'E' || !fits)
        return parse_fraction(positive, start, nonzero, out);
    if (positive) {
        out.kind = Number::Kind::u64;
        out.u = significand;
    } else if (significand == 0) {
        // -0 is stored as unsigned 0, so unsigned fields accept it and the i64 kind holds negative
        // values only.
        out.kind = Number::Kind::u64;
        out.u = 0;
    } else if (significand <=
               static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
        out.kind = Number::Kind::i64;
        // Negated as an unsigned number, because the positive form of -9223372036854775808 doesn't
        // fit a signed 64-bit integer.
        out.i = static_cast<std::int64_t>(0 - significand);
    } else {
        // Below the signed range, from -9223372036854775809 down, the value becomes a double and
        // loses precision.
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

// ---- values ----

bool Reader::invalid_type(std::string_view expected) {
    // Names what stands there in place of the expected type. A scalar is parsed to its end first,
    // so a malformed one reports its own syntax error instead, and the position of a type error
    // lies behind the scalar. Arrays and objects are not entered, so their error lies before the
    // bracket.
    std::string found;
    const int c = byte();
    Number number;
    std::string text;
    switch (c) {
    case 'n':
        ++pos_;
        if (!parse_ident("ull")) return false;
        found = null_;
        break;
    case 't':
        ++pos_;
        if (!parse_ident("rue")) return false;
        found = "boolean `true`";
        break;
    case 'f':
        ++pos_;
        if (!parse_ident("alse")) return false;
        found = "boolean `false`";
        break;
    case '"':
        ++pos_;
        if (!parse_string(text)) return false;
        found = describe_text(text);
        break;
    case '[':
        found = "sequence";
        break;
    case '{':
        found = "map";
        break;
    default:
        if (c == '-' || (c >= '0' && c <= '9')) {
            if (!read_number_after_sign(c, number)) return false;
            found = describe(number);
            break;
        }
        return fail_peek(Syntax::expected_value);
    }
    fail_custom("invalid type: " + found + ", expected " + std::string(expected));
    fix_position();
    return false;
}

bool Reader::read_string(std::string& out, std::string_view expected) {
    const int c = peek_token();
    if (c < 0) return fail_peek(Syntax::eof_value);
    if (c != '"') return invalid_type(expected);
    ++pos_;
    return parse_string(out);
}

bool Reader::read_bool(bool& out, std::string_view expected) {
    const int c = peek_token();
    if (c < 0) return fail_peek(Syntax::eof_value);
    if (c == 't') {
        ++pos_;
        out = true;
        return parse_ident("rue");
    }
    if (c == 'f') {
        // out is set before the rest of the word is checked, so it counts only when the result is
        // true.
        ++pos_;
        out = false;
        return parse_ident("alse");
    }
    return invalid_type(expected);
}

namespace {

// "integer `n`, expected <what>" as the failure of a number outside the field's range.
std::string invalid_value(const Number& number, std::string_view expected) {
    // An integer of the wrong size is an invalid value, while a floating point number is an
    // invalid type, even when it is whole, such as 3.0.
    return "invalid value: " + describe(number) + ", expected " + std::string(expected);
}

std::string invalid_float(const Number& number, std::string_view expected) {
    return "invalid type: " + describe(number) + ", expected " + std::string(expected);
}

} // namespace

bool Reader::read_u32(std::uint32_t& out, std::string_view expected) {
    const int c = peek_token();
    if (c < 0) return fail_peek(Syntax::eof_value);
    if (c != '-' && (c < '0' || c > '9')) return invalid_type(expected);
    Number number;
    if (!read_number_after_sign(c, number)) return false;
    // The kind depends on how the number is written: 1e2 is a double and is refused although it
    // equals 100. An i64 is below zero here, so it needs no comparison.
    if (number.kind == Number::Kind::f64) {
        fail_custom(invalid_float(number, expected));
    } else if (number.kind == Number::Kind::i64 ||
               number.u > std::numeric_limits<std::uint32_t>::max()) {
        fail_custom(invalid_value(number, expected));
    } else {
        out = static_cast<std::uint32_t>(number.u);
        return true;
    }
    fix_position();
    return false;
}

bool Reader::read_i32(std::int32_t& out, std::string_view expected) {
    const int c = peek_token();
    if (c < 0) return fail_peek(Syntax::eof_value);
    if (c != '-' && (c < '0' || c > '9')) return invalid_type(expected);
    Number number;
    if (!read_number_after_sign(c, number)) return false;
    constexpr auto lo = std::numeric_limits<std::int32_t>::min();
    constexpr auto hi = std::numeric_limits<std::int32_t>::max();
    // Each kind needs one bound only: i64 values are negative, so they can just be too low, and
    // u64 values can just be too high. -2147483648 passes and 2147483648 does not.
    if (number.kind == Number::Kind::f64) {
        fail_custom(invalid_float(number, expected));
    } else if (number.kind == Number::Kind::i64 ? number.i < lo
                                                : number.u > static_cast<std::uint64_t>(hi)) {
        fail_custom(invalid_value(number, expected));
    } else {
        out = number.kind == Number::Kind::i64 ? static_cast<std::int32_t>(number.i)
                                               : static_cast<std::int32_t>(number.u);
        return true;
    }
    fix_position();
    return false;
}

// The result tells whether parsing may go on, and was_null whether a null was taken. Without an
// 'n' nothing but white space is consumed, so the value can be read next.
bool Reader::take_null(bool& was_null) {
    was_null = peek_token() == 'n';
    if (!was_null) return true;
    ++pos_;
    return parse_ident("ull");
}

bool Reader::open() {
    // Values nest by recursion, so the depth limit bounds the stack. A refused bracket doesn't
    // raise the depth; the caller must then return without the matching close.
    if (depth_ >= kMaxDepth) return fail_peek(Syntax::recursion_limit);
    ++depth_;
    ++pos_;
    return true;
}

// The caller starts with first set to true and calls again after each value until done. The
// closing brace is left in place for close_object.
bool Reader::next_key(bool& first, bool& done, std::string& key) {
    done = false;
    int c = peek_token();
    if (c == '}') {
        done = true;
        return true;
    }
    if (c == ',' && !first) {
        ++pos_;
        c = peek_token();
    } else if (c >= 0) {
        // A comma before the first key passes this point and fails below, as a key that isn't a
        // string.
        if (!first) return fail_peek(Syntax::expected_object_comma_or_end);
    } else {
        return fail_peek(Syntax::eof_object);
    }
    first = false;
    if (c == '"') {
        ++pos_;
        return parse_string(key);
    }
    // A brace straight after the opening one or after a value has returned above, so here it can
    // only follow a comma.
    if (c == '}') return fail_peek(Syntax::trailing_comma);
    if (c < 0) return fail_peek(Syntax::eof_value);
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
    // Undoes the count made by open whatever comes next, a failure included.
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

// Works as next_key does, with the closing bracket left for close_array. A comma before the first
// element is not refused here; reading the element then fails on it.
bool Reader::next_element(bool& first, bool& done) {
    done = false;
    int c = peek_token();
    if (c == ']') {
        done = true;
        return true;
    }
    if (c == ',' && !first) {
        ++pos_;
        c = peek_token();
    } else if (c >= 0) {
        if (!first) return fail_peek(Syntax::expected_list_comma_or_end);
    } else {
        return fail_peek(Syntax::eof_list);
    }
    first = false;
    if (c == ']') return fail_peek(Syntax::trailing_comma);
    if (c < 0) return fail_peek(Syntax::eof_value);
    return true;
}

bool Reader::close_array() {
    --depth_;
    const int c = peek_token();
    if (c == ']') {
        ++pos_;
        return !failed_;
    }
    if (c == ',') {
        ++pos_;
        // Looks past the comma to tell a trailing comma from further elements that the caller did
        // not read.
        const bool bracket = peek_token() == ']';
        if (failed_) return false;
        return fail_peek(bracket ? Syntax::trailing_comma : Syntax::trailing_characters);
    }
    if (failed_) return false;
    return fail_peek(c < 0 ? Syntax::eof_list : Syntax::trailing_characters);
}

bool Reader::end() {
    if (peek_token() >= 0) return fail_peek(Syntax::trailing_characters);
    return true;
}

// Items and members are appended without clearing out, so it should be a fresh Value.
bool Reader::read_any(Value& out) {
    const int c = peek_token();
    if (c < 0) return fail_peek(Syntax::eof_value);
    switch (c) {
    case 'n':
        ++pos_;
        out.kind = Value::Kind::null;
        return parse_ident("ull");
    case 't':
        ++pos_;
        out.kind = Value::Kind::boolean;
        out.boolean = true;
        return parse_ident("rue");
    case 'f':
        ++pos_;
        out.kind = Value::Kind::boolean;
        out.boolean = false;
        return parse_ident("alse");
    case '"':
        ++pos_;
        out.kind = Value::Kind::string;
        return parse_string(out.text);
    case '[': {
        if (!open()) return false;
        out.kind = Value::Kind::array;
        bool first = true, done = false;
        while (next_element(first, done) && !done)
            if (!read_any(out.items.emplace_back())) break;
        // Needed after a break as well, to lower the depth. Its result can be ignored, since
        // failed_ covers both the loop and the close.
        close_array();
        return !failed_;
    }
    case '{': {
        if (!open()) return false;
        out.kind = Value::Kind::object;
        bool first = true, done = false;
        std::string key;
        while (next_key(first, done, key) && !done) {
            if (!colon()) break;
            // The reference stays good during the recursive call, which appends to the member's
            // own value and not to this list. A repeated key gives a second member, in the order
            // of the text.
            auto& member = out.members.emplace_back();
            // The moved-from key can be used again because parse_string clears it first.
            member.name = std::move(key);
            if (!read_any(member.value)) break;
        }
        close_object();
        return !failed_;
    }
    default:
        if (c == '-' || (c >= '0' && c <= '9')) {
            out.kind = Value::Kind::number;
            return read_number_after_sign(c, out.number);
        }
        return fail_peek(Syntax::expected_value);
    }
}

bool Reader::skip_value() {
    const int c = peek_token();
    // Containers are walked with the same steps as in read_any, so a skipped value must still be
    // well-formed and keep to the depth limit, but no tree is built.
    if (c == '[' || c == '{') {
        if (!open()) return false;
        bool first = true, done = false;
        if (c == '[') {
            while (next_element(first, done) && !done)
                if (!skip_value()) break;
            close_array();
        } else {
            std::string key;
            while (next_key(first, done, key) && !done)
                if (!colon() || !skip_value()) break;
            close_object();
        }
        return !failed_;
    }
    // A skipped number is only scanned: its size does not matter.
    Value scalar;
    skipping_ = true;
    const bool ok = read_any(scalar);
    // Reset before returning, also after a failure. The flag covers a single scalar, so numbers
    // read later are checked for range again.
    skipping_ = false;
    return ok;
}

} // namespace vt::retro_common::json
