// The reader's messages: the syntax faults' texts and how a value of the wrong type is named.
#include "json_reader.h"

#include "json_writer.h"

namespace vt::retro_common::json {

// The switch has no default, so a compiler that checks enum switches can point out a Syntax value
// added without a text; the line after it answers for a value that matches no case. The texts are
// literals, so the returned view stays valid for the whole run.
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

// Each case opens the backtick that the shared line after the switch closes. The wording follows
// the stored kind and not the value, so a whole number held as f64 is still called a floating
// point.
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
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "string \"";
    for (char ch : text) {
        // char may be signed; without the cast, bytes from 0x80 up would compare as below 0x20 and
        // index kHex with a negative number.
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

// Names a value for a wrong-type message. Scalars are shown with their content, arrays and objects
// by kind only, so the message does not grow with their size; null_word lets the caller choose
// what null is called.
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
    // Reached only when kind holds none of the listed values.
    return "value";
}

} // namespace vt::retro_common::json
