// Numbers and texts against python3, whose json module and repr(float) are the reference:
// every double we write reads back to the same bits there and carries repr's shortest digits
// (only the exponent's layout differs: 1e+16 there, 1e16 here); every text we escape decodes to
// the same characters; and every line python writes reads back here to its values.
#include "base/messages.h"
#include "json_writer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace vt::retro_common {
namespace {

// json::write_double appends to the string it is given, so a fresh one holds just this number's
// text. The table test and the lines sent to python both go through here.
std::string write(double v) {
    std::string out;
    json::write_double(out, v);
    return out;
}

TEST(Numbers, WholeNumbersGetAPointAndFarOnesAnExponent) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {{60.0, "60.0"},
                 {44100.0, "44100.0"},
                 {59.727500569606, "59.727500569606"},
                 {0.0, "0.0"},
                 {-0.0, "-0.0"},
                 {1e-5, "0.00001"},
                 {1.5e-7, "1.5e-7"},
                 {9999999999999998.0, "9999999999999998.0"},
                 {1e16, "1e16"},
                 {1.25e17, "1.25e17"},
                 {-2.5e-300, "-2.5e-300"},
                 {5e-324, "5e-324"},
                 {1.7976931348623157e308, "1.7976931348623157e308"},
                 {0.1, "0.1"},
                 {123.456, "123.456"}};
    for (const auto& c : cases)
        EXPECT_EQ(write(c.value), c.text);
}

// Sixteen zero-padded digits, highest byte first, so 1.0 gives 3ff0000000000000, the layout of
// python's struct format '>d'. Comparing bits also tells -0.0 from 0.0, which == would not.
std::string hex_bits(double v) {
    char buf[20];
    std::snprintf(buf, sizeof buf, "%016llx",
                  static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(v)));
    return buf;
}

// Hex keeps line feeds and spaces of a text out of the space-separated test lines; an empty text
// gives an empty field.
std::string hex_bytes(std::string_view s) {
    std::string out;
    char buf[3];
    // The loop variable must be unsigned: a negative char would be widened with its sign and print
    // as ffffffc3 instead of c3, which the three-byte buffer would cut.
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        out += buf;
    }
    return out;
}

// Runs python3 on a script with one argument; its standard output.
std::string python(const std::filesystem::path& script, const std::filesystem::path& arg) {
    // The quotes keep each path one shell word. The paths passed here are a mkdtemp folder plus a
    // fixed name, so they hold no quote of their own.
    const std::string command = "python3 '" + script.string() + "' '" + arg.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::string out;
    char buf[4096];
    // Reads until the script closes its output, before pclose waits for it; a script with much to
    // print would otherwise block on a full pipe.
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe))
        out.append(buf, n);
    // An uncaught python exception ends with a non-zero status and fails the test here, even where
    // the caller ignores the returned output.
    EXPECT_EQ(pclose(pipe), 0) << out;
    return out;
}

class PythonReference : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to the literal.
        char tmpl[] = "/tmp/vt-retro-numbers-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path file(const char* name, const std::string& text) {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before python opens it.
        std::ofstream(dir_ / name, std::ios::binary) << text;
        return dir_ / name;
    }
    std::filesystem::path dir_;
};

// Random doubles of every magnitude, and the decimals a core reports.
std::vector<double> sample_doubles() {
    // The seed is fixed, so a failing value turns up again on the next run.
    std::mt19937_64 random(84);
    std::vector<double> out;
    while (out.size() < 4000) {
        // Random bits make each exponent equally likely, tiny and subnormal values included; a
        // uniform draw over a range would give almost only numbers near its upper end.
        const double v = std::bit_cast<double>(random());
        // Infinities and NaNs have no JSON form. They don't count towards the 4000.
        if (std::isfinite(v)) out.push_back(v);
    }
    // Thousandths from 0.0 to 1999.999: a draw of 59727 gives 59.727.
    for (int i = 0; i < 2000; ++i)
        out.push_back(static_cast<double>(random() % 2000000) / 1000.0);
    // The first powers underflow to zero, the next ones are subnormal, and the last value is
    // 1.5e307, still finite.
    for (int e = -330; e <= 307; ++e)
        out.push_back(std::pow(10.0, e) * 1.5);
    return out;
}

// digits() reduces a number to its sign, its digits without outer zeros and the place of its
// point, so that layouts don't matter: 0.00001 has five leading zeros and a point at 1 - 5 = -4,
// and repr's 1e-05 gives 1 - 5 = -4 too. Zero has no digits left, so its place is set to 0. Values
// are compared as packed bytes because 0.0 == -0.0 in python.
constexpr const char* kCheckDoubles = R"PY(
import json, struct, sys
def digits(text):
    mantissa, _, exp = text.lower().partition('e')
    sign = mantissa.startswith('-')
    whole, _, frac = mantissa.lstrip('-').partition('.')
    ds = (whole + frac).lstrip('0')
    point = len(whole) - (len(whole + frac) - len((whole + frac).lstrip('0')))
    return sign, ds.rstrip('0'), point + int(exp or 0) if ds else 0
bad = 0
for line in open(sys.argv[1]):
    bits, text, event = line.rstrip('\n').split(' ', 2)
    value = struct.unpack('>d', bytes.fromhex(bits))[0]
    if struct.pack('>d', float(text)) != struct.pack('>d', value):
        print('reads back differently:', bits, text); bad += 1
    if digits(text) != digits(repr(value)):
        print('not the shortest digits:', text, repr(value)); bad += 1
    if struct.pack('>d', json.loads(event)['fps']) != struct.pack('>d', value):
        print('json reads the event differently:', event); bad += 1
print('bad', bad)
)PY";

TEST_F(PythonReference, DoublesReadBackToTheSameBitsWithReprsDigits) {
    std::string lines;
    for (double v : sample_doubles()) {
        std::string event = write_event({Event::Started{"c", v, 1, 1, 1}});
        // The event's closing line feed goes, so that bits, text and event share one line; the
        // event comes last because the script splits at the first two spaces only.
        event.pop_back();
        lines += hex_bits(v) + " " + write(v) + " " + event + "\n";
    }
    EXPECT_EQ(python(file("check.py", kCheckDoubles), file("doubles.txt", lines)), "bad 0\n");
}

// Random texts: control characters, quotes, backslashes, and characters of every UTF-8 length.
std::vector<std::string> sample_texts() {
    std::mt19937 random(7);
    // Each piece is a whole character, so any joining of them is valid UTF-8, and neighbours such
    // as a backslash before a quote come about by chance.
    const std::string pieces[] = {
        "\"",           "\\", "/",  "\n",       "\x01",         "\x1f",
        "\x7f",         "a",  " ",  "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x8E\xAE",
        "\xEF\xBF\xBF", "\t", "\b", "\f"};
    std::vector<std::string> out;
    for (int i = 0; i < 500; ++i) {
        std::string s;
        // 0 to 11 pieces, so empty texts are tried too.
        const int n = static_cast<int>(random() % 12);
        for (int k = 0; k < n; ++k)
            s += pieces[random() % std::size(pieces)];
        out.push_back(s);
    }
    return out;
}

// The file is opened as strict UTF-8, so a malformed byte in an event stops the script with an
// error. Lines end at a line feed only, which means a raw one left unescaped in a text would tear
// its line in two and fail.
constexpr const char* kCheckTexts = R"PY(
import json, sys
bad = 0
for line in open(sys.argv[1], encoding='utf-8', newline='\n'):
    expected, event = line.rstrip('\n').split(' ', 1)
    if json.loads(event)['text'].encode('utf-8').hex() != expected:
        print('decodes differently:', event); bad += 1
print('bad', bad)
)PY";

TEST_F(PythonReference, EscapedTextsDecodeToTheSameCharacters) {
    std::string lines;
    for (const auto& s : sample_texts()) {
        std::string event = write_event({Event::Toast{s}});
        event.pop_back();
        lines += hex_bytes(s) + " " + event + "\n";
    }
    EXPECT_EQ(python(file("check.py", kCheckTexts), file("texts.txt", lines)), "bad 0\n");
}

// python writes the lines (escaping everything beyond ASCII, surrogate pairs included, or not;
// floats by repr), we read them.
constexpr const char* kWriteLines = R"PY(
import json, random, struct, sys
random.seed(5)
chars = ['"', '\\', '/', '\n', '\x01', 'a', ' ', '\u00e9', '\u20ac', '\U0001F3AE', '\uffff']
out = open(sys.argv[1], 'w', encoding='utf-8', newline='\n')
for i in range(500):
    text = ''.join(random.choice(chars) for _ in range(random.randrange(10)))
    fps = struct.unpack('>d', random.getrandbits(64).to_bytes(8, 'big'))[0]
    if fps != fps or fps in (float('inf'), float('-inf')): fps = 1.0
    line = json.dumps({'t': 'started', 'core': text, 'fps': fps, 'sample_rate': i,
                       'width': i, 'height': 7}, ensure_ascii=(i % 2 == 0))
    out.write(text.encode('utf-8').hex() + ' ' + struct.pack('>d', fps).hex() + ' ' + line + '\n')
)PY";

TEST_F(PythonReference, LinesPythonWritesReadBackToTheirValues) {
    const auto lines = dir_ / "lines.txt";
    // The script creates lines.txt itself and prints nothing; its exit status is checked inside
    // python().
    python(file("write.py", kWriteLines), lines);
    std::ifstream in(lines);
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        // The hex fields hold no spaces, so the first two spaces bound them whatever the event
        // contains. For an empty text the line begins with a space and a is 0.
        const std::size_t a = line.find(' '), b = line.find(' ', a + 1);
        const auto read = read_event(std::string_view(line).substr(b + 1));
        // Must stop the test here: the next line dereferences the result.
        ASSERT_TRUE(read.has_value()) << line << ": " << read.error();
        const auto& started = std::get<Event::Started>(read->value);
        EXPECT_EQ(hex_bytes(started.core), line.substr(0, a)) << line;
        EXPECT_EQ(hex_bits(started.fps), line.substr(a + 1, b - a - 1)) << line;
        EXPECT_EQ(started.height, 7u);
        ++count;
    }
    // A missing or short file would let the loop pass with few checks or none.
    EXPECT_EQ(count, 500);
}

} // namespace
} // namespace vt::retro_common
