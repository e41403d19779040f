// The Cast framing: goldens of the encoder, the record reader's rules and the frame cutter; and
// the media type a URL is cast with.
#include "cast/discover.h"
#include "cast/framing.h"

#include <gtest/gtest.h>

#include <string>

namespace vt::cast {
namespace {

// Makes NUL and control bytes readable when a comparison fails; each byte gives two digits, high
// half first, so 0x2c becomes "2c".
std::string hex(const std::string& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// One length-delimited field by itself, from which the tests below build records that
// encode_message would not produce.
std::string field(int number, const std::string& bytes) {
    std::string out;
    put_bytes_field(number, bytes, out);
    return out;
}

// The first four bytes are the big-endian length of what follows: 0x58 is 88, and 4 + 88 makes 92.
// The 88 are 2 for the version, 10 and 12 for the two ids, 42 for the namespace, 2 for the payload
// type and 20 for the payload, each with its tag and length.
TEST(CastFraming, ConnectFrameIs92BytesAsThePartSpellsIt) {
    const std::string payload = R"({"type":"CONNECT"})";
    const std::string frame = encode_message("sender-0", "receiver-0", ns::connection, payload);
    ASSERT_EQ(frame.size(), 92u);
    const std::string expected = std::string("\x00\x00\x00\x58", 4) + std::string("\x08\x00", 2) +
                                 "\x12\x08" + "sender-0" + "\x1a\x0a" + "receiver-0" + "\x22\x28" +
                                 ns::connection + std::string("\x28\x00", 2) + "\x32\x12" + payload;
    EXPECT_EQ(hex(frame), hex(expected));
}

TEST(CastFraming, LengthsPastOneByteAreVarints) {
    const std::string payload(200, 'x');
    // The tag is 6 << 3 | 2 = 0x32. 200 needs two length bytes: its low seven bits, 0x48, with the
    // continuation bit make 0xc8, and the remaining bit makes 0x01.
    EXPECT_EQ(hex(field(6, payload).substr(0, 3)), "32c801");
    const std::string frame = encode_message("sender-0", "web-7", ns::media, payload);
    EXPECT_NE(hex(frame).find("32c801" + hex(payload)), std::string::npos);
    // parse_message takes the bare record, so the four length bytes are cut off first.
    const auto back = parse_message(frame.substr(4));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name_space, ns::media);
    EXPECT_EQ(back->payload, payload);
}

TEST(CastFraming, RecordReaderRules) {
    // Field 7 (raw payload) is read past; the second field 4 wins; no field 6 is an empty payload.
    auto m = parse_message(field(4, "first") + field(7, "raw bytes") + std::string("\x28\x00", 2) +
                           field(6, "{}") + field(4, ns::media));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->name_space, ns::media);
    EXPECT_EQ(m->payload, "{}");
    m = parse_message(field(4, ns::heartbeat));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->payload, "");
    // A payload that isn't UTF-8 is delivered with U+FFFD.
    m = parse_message(field(4, ns::media) + field(6, "a\xff"
                                                     "b"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->payload, "a\xEF\xBF\xBD"
                          "b");

    // Each of these refuses the whole record, even where a valid namespace came first. The fixed
    // fields are complete and still not skipped. "\x32\x10{}" announces 16 bytes and holds 2;
    // "\x08\x80" and "\x32\xff" end on a byte that says another follows.
    const std::pair<const char*, std::string> invalid[] = {
        {"no namespace", field(6, "{}")},
        {"empty", ""},
        {"a 64-bit fixed field", field(4, ns::media) + "\x09" + std::string(8, '\0')},
        {"a 32-bit fixed field", field(4, ns::media) + "\x0d" + std::string(4, '\0')},
        {"a field past the end", field(4, ns::media) + "\x32\x10{}"},
        {"a varint past the end", field(4, ns::media) + "\x08\x80"},
        {"a length varint cut", field(4, ns::media) + "\x32\xff"},
    };
    for (const auto& [what, record] : invalid)
        EXPECT_FALSE(parse_message(record)) << what;
}

// The reader keeps what it is given until a whole frame is there, so how the stream is split into
// reads must not change the records that come out.
TEST(CastFraming, FramesAreCutFromTheStreamWhateverTheReads) {
    const std::string a = encode_message("receiver-0", "sender-0", ns::media, R"({"n":1})");
    const std::string b = encode_message("receiver-0", "sender-0", ns::media, R"({"n":2})");
    FrameReader reader;
    std::string record;
    // A zero-length frame, then a frame in three pieces, then two in one read.
    reader.append(std::string(4, '\0') + a.substr(0, 3));
    ASSERT_EQ(reader.next(record), FrameReader::Next::record);
    EXPECT_FALSE(parse_message(record)) << "the zero-length record has no namespace";
    EXPECT_EQ(reader.next(record), FrameReader::Next::wait);
    // Now the length is complete and part of the record is there, which is still not enough.
    reader.append(a.substr(3, 10));
    EXPECT_EQ(reader.next(record), FrameReader::Next::wait);
    reader.append(a.substr(13) + b + a);
    std::vector<std::string> payloads;
    // One read can complete several frames, so the caller has to go on asking until the reader no
    // longer returns a record.
    while (reader.next(record) == FrameReader::Next::record)
        payloads.push_back(parse_message(record)->payload);
    EXPECT_EQ(payloads, (std::vector<std::string>{R"({"n":1})", R"({"n":2})", R"({"n":1})"}));
    // Nothing is left over: every byte belonged to a frame that was handed out.
    EXPECT_EQ(reader.buffered(), 0u);

    // A frame announcing 16 MiB stops the reader before a byte of it is kept; 64 KiB is taken.
    FrameReader big;
    // 0x01000000 is 16777216. Just the length is appended, so the refusal can't depend on any of
    // the record arriving.
    big.append(std::string("\x01\x00\x00\x00", 4));
    EXPECT_EQ(big.next(record), FrameReader::Next::too_long);
    FrameReader limit;
    // 0x00010000 is 65536, which is accepted, so the reader waits for the record.
    limit.append(std::string("\x00\x01\x00\x00", 4));
    EXPECT_EQ(limit.next(record), FrameReader::Next::wait);
}

// The query and fragment are cut off before the ending is read, and case does not matter:
// "manifest.mpd?x=.mp4" is DASH, while "play?file=a.mkv" has no ending of its own. Whatever is not
// recognised, such as .avi or a bare "/", is cast as video/mp4.
TEST(CastContentType, ByTheUrlsEnding) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://10.0.0.2:11470/x/stream.m3u8", "application/x-mpegURL"},
        {"http://h/a.M3U8?token=1", "application/x-mpegURL"},
        {"http://h/film.mkv", "video/x-matroska"},
        {"http://h/film.webm#t=10", "video/webm"},
        {"http://h/manifest.mpd?x=.mp4", "application/dash+xml"},
        {"http://h/film.mp4", "video/mp4"},
        {"http://h/play?file=a.mkv", "video/mp4"},
        {"http://h/", "video/mp4"},
        {"http://h/a.MKV?x", "video/x-matroska"},
        {"http://h/a.m3u8#f", "application/x-mpegURL"},
        {".mkv", "video/x-matroska"},
        {"http://h/film.avi", "video/mp4"},
    };
    for (const auto& [url, type] : cases)
        EXPECT_EQ(content_type_for_url(url), type) << url;
}

} // namespace
} // namespace vt::cast
