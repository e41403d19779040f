// The strict JSON reader of the launch file and the pipe messages: RFC 8259 over bytes, read in
// order, so that the first fault met is the one reported, with the position where reading
// stopped. The primitives mirror the steps the formats are specified in (a value of a given
// kind, an object's next key, the end of an array), each failing with its own message.
//
// A failure is kept in the reader; every primitive returns false once one is set. Reasons found
// by the formats' own rules (a missing field, a wrong type) are made without a position and take
// the one of the reading step that encloses them (fix_position).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vt::retro_common::json {

// Objects and arrays nest at most this deep, the outermost counting as level 1.
inline constexpr int kMaxDepth = 127;

enum class Syntax : std::uint8_t {
    eof_value,
    eof_object,
    eof_list,
    eof_string,
    expected_value,
    expected_ident,
    expected_colon,
    expected_object_comma_or_end,
    expected_list_comma_or_end,
    key_must_be_string,
    trailing_comma,
    trailing_characters,
    invalid_escape,
    invalid_number,
    number_out_of_range,
    invalid_code_point,
    control_character,
    lone_leading_surrogate,
    unexpected_end_of_hex_escape,
    recursion_limit,
};

std::string_view syntax_text(Syntax code);

struct Number {
    enum class Kind : std::uint8_t { u64, i64, f64 };
    Kind kind = Kind::u64;
    std::uint64_t u = 0; // kind u64
    std::int64_t i = 0;  // kind i64: always negative
    double f = 0;        // kind f64: written with a fraction or an exponent, or too large
};

// One value read whole, for the message formats that buffer an object before they know its
// tag. Member order is kept.
struct Value {
    enum class Kind : std::uint8_t { null, boolean, number, string, array, object };
    struct Member;
    Kind kind = Kind::null;
    bool boolean = false;
    Number number;
    std::string text;
    std::vector<Value> items;
    std::vector<Member> members;
};
struct Value::Member {
    std::string name;
    Value value;
};

// How a message names a value of the wrong type: "integer `5`", "string \"x\"", "sequence".
// Null is "null" in the launch file's messages and "unit value" in the pipes' messages.
std::string describe(const Value& value, std::string_view null_word);
std::string describe(const Number& number);
std::string describe_text(std::string_view text);

class Reader {
  public:
    Reader(std::string_view bytes, std::string_view null_word) : in_(bytes), null_(null_word) {}

    // After white space: the next byte, not taken, or -1 at the end.
    int peek_token();
    void eat() { ++pos_; }

    // One value of a kind, or the kind's failure: a value of another kind fails with
    // "invalid type: <found>, expected <expected>".
    bool read_string(std::string& out, std::string_view expected);
    bool read_bool(bool& out, std::string_view expected);
    bool read_u32(std::uint32_t& out, std::string_view expected);
    bool read_i32(std::int32_t& out, std::string_view expected);
    // A null at this place (taken), for the optional values.
    bool take_null(bool& was_null);
    // Any value, whole.
    bool read_any(Value& out);
    // Any value, read and dropped.
    bool skip_value();
    // Reads the value here to name it: "invalid type: <found>, expected <expected>".
    bool invalid_type(std::string_view expected);

    // Objects: open() at '{' or '[' (depth checked, the bracket taken); next_key() gives the next
    // member's name (false with `done` at the closing brace, which it leaves); colon(); close()
    // takes the closing bracket. Arrays: next_element() the same way.
    bool open();
    bool next_key(bool& first, bool& done, std::string& key);
    bool colon();
    bool close_object();
    bool next_element(bool& first, bool& done);
    bool close_array();
    // Only white space may follow.
    bool end();

    // Failures.
    bool fail(Syntax code);      // after the byte just read
    bool fail_peek(Syntax code); // with the next byte counted as read
    bool fail_custom(std::string reason);
    void fix_position();
    bool failed() const { return failed_; }
    // "reason at line L column C", or the reason alone when it has no position.
    std::string error() const;

    std::size_t offset() const { return pos_; }

  private:
    int byte() const { return pos_ < in_.size() ? static_cast<unsigned char>(in_[pos_]) : -1; }
    bool fail_at(std::string reason, std::size_t index);
    bool separator(int end, Syntax no_comma, Syntax eof, bool& first, bool& done, int& c);
    bool parse_string(std::string& out);
    bool parse_escape(std::string& out);
    bool hex4(std::uint16_t& out);
    bool parse_ident(std::string_view rest);
    bool parse_integer(bool positive, Number& out);
    bool parse_fraction(bool positive, std::size_t start, bool nonzero, Number& out);
    bool number_from_text(std::size_t start, bool positive, bool nonzero, Number& out);
    bool read_number_after_sign(int c, Number& out);

    std::string_view in_;
    std::string_view null_;
    std::size_t pos_ = 0;
    int depth_ = 0;
    bool failed_ = false;
    bool skipping_ = false;
    bool positioned_ = false;
    std::size_t error_at_ = 0;
    std::string reason_;
};

} // namespace vt::retro_common::json
