// The reader's value-level steps: a value of one kind (or its invalid-type failure), any value
// whole, a value skipped.
#include "json_reader.h"

#include <limits>

namespace vt::retro_common::json {

// ---- values ----

bool Reader::invalid_type(std::string_view expected) {
    // The current byte is looked at as it is, without skipping white space, so the callers go
    // through peek_token first. A scalar is read to its end before it is named, which lets a
    // malformed one such as `tru` fail with its own syntax message instead of a type message. The
    // result is false on each path.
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
        // A container is named by its bracket alone and is not entered: pos_ stays on the bracket.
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
        // A byte that can start no value is a syntax fault, since there is no type to name.
        return fail_peek(Syntax::expected_value);
    }
    // fail_custom makes the reason without a position, so fix_position must follow it here. A 5
    // where a string belongs gives "invalid type: integer `5`, expected a string".
    fail_custom("invalid type: " + found + ", expected " + std::string(expected));
    fix_position();
    return false;
}

bool Reader::read_string(std::string& out, std::string_view expected) {
    const int c = peek_token();
    // The end is tested first because invalid_type would take the -1 for an unfit byte and report
    // expected_value instead of eof_value.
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
        // Set before the rest of the word is checked, so after a failure the caller must not use
        // it.
        out = true;
        return parse_ident("rue");
    }
    if (c == 'f') {
        ++pos_;
        out = false;
        return parse_ident("alse");
    }
    return invalid_type(expected);
}

namespace {

// "integer `n`, expected <what>" as the failure of a number outside the field's range.
std::string invalid_value(const Number& number, std::string_view expected) {
    // For whole numbers of the right type but the wrong size. One with a fraction or an exponent
    // goes to invalid_float, whose message blames the type instead.
    return "invalid value: " + describe(number) + ", expected " + std::string(expected);
}

std::string invalid_float(const Number& number, std::string_view expected) {
    return "invalid type: " + describe(number) + ", expected " + std::string(expected);
}

} // namespace

// Takes 0 to 4294967295. 4294967296 and -1 fail as an invalid value, while 5.0 fails as an invalid
// type although it is whole, because its kind is f64. On failure `out` is left as it was.
bool Reader::read_u32(std::uint32_t& out, std::string_view expected) {
    const int c = peek_token();
    if (c < 0) return fail_peek(Syntax::eof_value);
    if (c != '-' && (c < '0' || c > '9')) return invalid_type(expected);
    Number number;
    if (!read_number_after_sign(c, number)) return false;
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
    if (number.kind == Number::Kind::f64) {
        // The kind decides which limit matters. An i64 is always negative, so it is compared with
        // the lower limit alone, and a u64 with the upper one: -2147483648 passes, 2147483648
        // fails.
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

bool Reader::take_null(bool& was_null) {
    // True with `was_null` false means that another value is waiting, untaken, for the caller to
    // read. An 'n' commits to null, so any other word starting with it is a failure.
    was_null = peek_token() == 'n';
    if (!was_null) return true;
    ++pos_;
    return parse_ident("ull");
}

// Fills `out` by adding to it and clears nothing, so it expects a fresh Value. Containers recurse,
// and the depth check in open() is what bounds that recursion.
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
        // The loop ends at the bracket or on a failure. Both ways lead through close_array, and
        // the result comes from failed_, which covers the elements and the bracket alike.
        while (next_element(first, done) && !done)
            if (!read_any(out.items.emplace_back())) break;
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
            // Members are appended without looking for an equal name, so duplicates stay in the
            // order read and are left to the caller to judge.
            auto& member = out.members.emplace_back();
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

// Containers are walked here instead of through read_any, so that no tree is built for a value
// nobody wants. Keys, colons and nesting depth are still checked as usual.
bool Reader::skip_value() {
    const int c = peek_token();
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
    // read_any meets no bracket here, so the flag covers a single scalar, or the failure at the
    // end of input. It is cleared before the result is returned, as later numbers must be read in
    // full.
    skipping_ = true;
    const bool ok = read_any(scalar);
    skipping_ = false;
    return ok;
}

} // namespace vt::retro_common::json
