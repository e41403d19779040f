// The packet reader and writer, and the browse's answer reader: golden bytes, and packets from
// the network that are dropped.
#include "mdns/answer.h"
#include "mdns/packet.h"
#include "mdns/responder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vt::mdns {
namespace {

using Bytes = std::vector<std::uint8_t>;

void append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

// A length byte and the label.
Bytes label(const std::string& text) {
    Bytes out(text.size() + 1);
    out[0] = static_cast<std::uint8_t>(text.size());
    std::copy(text.begin(), text.end(), out.begin() + 1);
    return out;
}

// The id and the last two counts (authority, additional) stay zero; a test that needs an id writes
// it into bytes 0 and 1 afterwards. The counts take one byte each and land in the low half of
// their 16-bit fields.
Bytes header(std::uint16_t flags, std::uint8_t qd, std::uint8_t an) {
    return {0, 0, std::uint8_t(flags >> 8), std::uint8_t(flags), 0, qd, 0, an, 0, 0, 0, 0};
}

// The records share their names on purpose: the type ends the instance name, the instance owns
// both SRV and TXT, and the host is first the SRV's target and then the A record's owner. That
// gives the writer a chance to compress each of them.
Message answer() {
    const Name type = name_of("_vantrel._tcp.local.");
    const Name instance = name_of("Vantrel on den._vantrel._tcp.local.");
    const Name host = name_of("vantrel-den.local.");
    Message m;
    m.flags = kResponseFlags;
    m.answers = {ptr_record(type, instance, 4500), srv_record(instance, host, 47610, 120),
                 txt_record(instance, {"app=desktop", "version=1"}, 4500),
                 a_record(host, {10, 77, 0, 1}, 120)};
    return m;
}

// The answer's packet, byte by byte: each name after the first points back at what was
// written before it.
Bytes golden_answer() {
    // The bytes are typed out by hand rather than taken from write(), so a mistake shared by the
    // reader and the writer can't hide. Offsets count from the start of the packet, so the first
    // name sits at 12, right after the header. Changing a label's length moves each later offset
    // and the data length around it.
    Bytes g = header(0x8400, 0, 4);
    // PTR: _vantrel._tcp.local. written out at 12 ("_tcp" at 21, "local" at 26).
    append(g, label("_vantrel"));
    append(g, label("_tcp"));
    append(g, label("local"));
    // End of the name, type 12 (PTR), class 1 without the cache-flush bit, TTL 0x1194 = 4500, then
    // a data length of 0x11 = 17: 15 bytes of instance label and a 2-byte pointer.
    append(g, {0, 0x00, 0x0C, 0x00, 0x01, 0x00, 0x00, 0x11, 0x94, 0x00, 0x11});
    // ... its target at 43: the instance label, then a pointer to the type.
    append(g, label("Vantrel on den"));
    append(g, {0xC0, 12});
    // SRV on the instance (a pointer to 43), cache-flush, TTL 120, port 47610.
    append(g, {0xC0, 43, 0x00, 0x21, 0x80, 0x01, 0x00, 0x00, 0x00, 0x78, 0x00, 0x14});
    // Priority 0, weight 0 and port 0xB9FA = 47610. These six bytes follow the data's start at 72,
    // which puts the host at 78; with its 12-byte label and 2-byte pointer the data comes to 0x14
    // = 20 bytes.
    append(g, {0, 0, 0, 0, 0xB9, 0xFA});
    // ... its host at 78, "local" a pointer to 26.
    append(g, label("vantrel-den"));
    append(g, {0xC0, 26});
    // TXT on the instance: "app=desktop" then "version=1".
    append(g, {0xC0, 43, 0x00, 0x10, 0x80, 0x01, 0x00, 0x00, 0x11, 0x94, 0x00, 0x16});
    append(g, label("app=desktop"));
    append(g, label("version=1"));
    // A on the host (a pointer to 78).
    append(g, {0xC0, 78, 0x00, 0x01, 0x80, 0x01, 0x00, 0x00, 0x00, 0x78, 0x00, 0x04});
    append(g, {10, 77, 0, 1});
    return g;
}

TEST(MdnsPacket, AnswerIsWrittenWithCompressionAndReadBack) {
    const Bytes golden = golden_answer();
    ASSERT_EQ(write(answer()), golden);

    const auto m = read(golden);
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->response());
    ASSERT_EQ(m->answers.size(), 4u);
    const Record& ptr = m->answers[0];
    EXPECT_EQ(ptr.type, type::ptr);
    // Several hosts may hold a PTR for the same service type, so it must not flush the others'
    // from caches; the SRV belongs to one host and does carry the bit.
    EXPECT_FALSE(ptr.flush);
    EXPECT_EQ(ptr.ttl, 4500u);
    EXPECT_EQ(dotted(ptr.target), "Vantrel on den._vantrel._tcp.local.");
    const Record& srv = m->answers[1];
    EXPECT_EQ(srv.type, type::srv);
    EXPECT_TRUE(srv.flush);
    EXPECT_EQ(srv.port, 47610);
    EXPECT_EQ(dotted(srv.name), "Vantrel on den._vantrel._tcp.local.");
    EXPECT_EQ(dotted(srv.target), "vantrel-den.local.");
    EXPECT_EQ(m->answers[2].texts, (std::vector<std::string>{"app=desktop", "version=1"}));
    const Record& a = m->answers[3];
    EXPECT_EQ(dotted(a.name), "vantrel-den.local.");
    EXPECT_EQ((std::vector<int>(a.address.begin(), a.address.begin() + 4)),
              (std::vector<int>{10, 77, 0, 1}));
}

// The answer reader finds the same records in the golden bytes, names compared by key whatever
// their case, and takes no query.
TEST(MdnsPacket, AnswerReaderListsTheRecordsTheBrowseUses) {
    Bytes golden = golden_answer();
    // Byte 12 is the label's length and 13 the underscore. Later names point back at this one
    // spelling, so the instance name read below has the capital too.
    golden[14] = 'V'; // "_Vantrel": keys compare without regard to case
    AnswerReader reader;
    ASSERT_TRUE(reader.read(golden));
    const auto& records = reader.records();
    ASSERT_EQ(records.size(), 4u);
    std::string key;
    reader.key(records[0].name, key);
    EXPECT_EQ(key, key_of(name_of("_vantrel._tcp.local.")));
    EXPECT_EQ(reader.name(records[0].name), name_of("_Vantrel._tcp.local."));
    EXPECT_EQ(records[0].type, type::ptr);
    EXPECT_EQ(records[0].ttl, 4500u);
    EXPECT_EQ(reader.name(reader.target(records[0])),
              name_of("Vantrel on den._Vantrel._tcp.local."));
    EXPECT_EQ(records[1].type, type::srv);
    EXPECT_EQ(reader.port(records[1]), 47610);
    // The same string is passed again, so key() has to replace what it held from the first call,
    // not add to it.
    reader.key(reader.target(records[1]), key);
    EXPECT_EQ(key, key_of(name_of("VANTREL-DEN.local.")));
    EXPECT_EQ(reader.texts(records[2]), (std::vector<std::string>{"app=desktop", "version=1"}));
    const auto address = reader.data(records[3]);
    EXPECT_EQ(Bytes(address.begin(), address.end()), (Bytes{10, 77, 0, 1}));

    // Keys keep label boundaries: "a.bc" and "ab.c" differ.
    EXPECT_NE(key_of(name_of("a.bc.local.")), key_of(name_of("ab.c.local.")));
    Bytes query = golden;
    // Clears the high flags byte, and with it the response bit. The reader still holds four
    // records from the read above, so this also checks that a refused packet leaves none of them
    // behind.
    query[2] = 0;
    EXPECT_FALSE(reader.read(query));
    EXPECT_TRUE(reader.records().empty());
}

TEST(MdnsPacket, QueryCarriesTheUnicastBitAndNamesMatchInAnyCase) {
    Bytes q = header(0, 1, 0);
    q[0] = 0x12;
    q[1] = 0x34;
    append(q, label("_GoogleCast"));
    append(q, label("_tcp"));
    append(q, label("local"));
    // Class 0x8001 is class 1 with the top bit set, which in a question asks for a unicast reply;
    // in a record the same bit means cache-flush.
    append(q, {0, 0x00, 0x0C, 0x80, 0x01});
    const auto m = read(q);
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->response());
    EXPECT_EQ(m->id, 0x1234);
    ASSERT_EQ(m->questions.size(), 1u);
    EXPECT_EQ(m->questions[0].type, type::ptr);
    EXPECT_TRUE(m->questions[0].unicast);
    EXPECT_TRUE(same_name(m->questions[0].name, name_of("_googlecast._tcp.local.")));

    Message back;
    back.id = 0x1234;
    back.questions = m->questions;
    EXPECT_EQ(write(back), q);
}

TEST(MdnsPacket, RecordsOfOtherTypesAreKeptRaw) {
    Bytes p = header(0x8400, 0, 1);
    append(p, label("x"));
    // Type 0x2F = 47 with three bytes of data. They begin like a pointer to offset 12, but must
    // come back unexpanded, since the reader doesn't interpret this type.
    append(p, {0, 0x00, 0x2F, 0x80, 0x01, 0, 0, 0, 120, 0x00, 0x03, 0xC0, 12, 0x00});
    const auto m = read(p);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->answers.size(), 1u);
    EXPECT_EQ(m->answers[0].type, 47);
    // The length is given because the data ends in a zero byte, which would otherwise end the
    // string after two.
    EXPECT_EQ(m->answers[0].raw, std::string("\xC0\x0C\x00", 3));
}

struct Malformed {
    const char* what;
    Bytes packet;
};

std::vector<Malformed> malformed() {
    std::vector<Malformed> cases;
    const Bytes q1 = header(0, 1, 0);
    const Bytes a1 = header(0x8400, 0, 1);
    // Takes the header by value, so q1 and a1 stay unchanged from case to case.
    auto with = [](Bytes head, std::initializer_list<Bytes> parts) {
        for (const Bytes& part : parts)
            append(head, part);
        return head;
    };
    cases.push_back({"a header cut short", {0, 0, 0x84, 0, 0, 1}});
    cases.push_back({"a name running past the packet", with(q1, {{5, 'l', 'o'}})});
    cases.push_back({"a name without its end", with(q1, {label("local")})});
    cases.push_back({"a question without its type", with(q1, {label("local"), {0, 0x00}})});
    cases.push_back({"a pointer to itself", with(q1, {{0xC0, 12, 0, 1, 0, 1}})});
    // The target, 14, is a zero byte of the question's own type, which would read as an empty
    // name. Following the pointer would therefore give a well-formed question; only the rule that
    // pointers go backwards rejects it.
    cases.push_back({"a pointer forwards", with(q1, {{0xC0, 14, 0, 1, 0, 1}, label("a"), {0}})});
    cases.push_back(
        {"a loop of two pointers", with(header(0, 2, 0), {{0xC0, 18, 0, 1, 0, 1}, {0xC0, 12}})});
    cases.push_back({"a pointer cut in half", with(q1, {label("a"), {0xC0}})});
    cases.push_back(
        {"a label over 63 bytes", with(q1, {label(std::string(64, 'a')), {0, 0, 1, 0, 1}})});
    // Masking off the top two bits would leave length 1 and a valid label "a", so the form itself
    // has to be refused.
    cases.push_back({"the reserved 0x40 label form", with(q1, {{0x41, 'a', 0, 0, 1, 0, 1}})});
    {
        Bytes long_name = q1;
        for (int i = 0; i < 5; ++i)
            append(long_name, label(std::string(60, 'a')));
        append(long_name, {0, 0, 1, 0, 1});
        cases.push_back({"a name over 255 bytes", long_name});
    }
    {
        // 3 × 61 bytes, then a second name of 2 × 61 bytes pointing at the first: 310 in all.
        Bytes p = header(0, 2, 0);
        for (int i = 0; i < 3; ++i)
            append(p, label(std::string(60, 'a')));
        append(p, {0, 0, 1, 0, 1});
        for (int i = 0; i < 2; ++i)
            append(p, label(std::string(60, 'b')));
        append(p, {0xC0, 12, 0, 1, 0, 1});
        cases.push_back({"a name over 255 bytes through a pointer", p});
    }
    cases.push_back({"record data past the packet",
                     with(a1, {label("x"), {0, 0, 1, 0, 1, 0, 0, 0, 120, 0, 4, 10, 0}})});
    // All three bytes are present, so bounds checks pass and the record fails on its type's fixed
    // size of four.
    cases.push_back({"an A record of 3 bytes",
                     with(a1, {label("x"), {0, 0, 1, 0, 1, 0, 0, 0, 120, 0, 3, 10, 0, 0}})});
    // The data length says 2, but the name takes 5 bytes, all inside the packet. The name has to
    // be held to the record's data, not just to the packet's end.
    cases.push_back(
        {"a PTR target running past its data",
         with(a1, {label("x"), {0, 0, 12, 0, 1, 0, 0, 0, 120, 0, 2}, label("abc"), {0}})});
    cases.push_back(
        {"an SRV too short for its host",
         with(a1, {label("x"), {0, 0, 33, 0, 1, 0, 0, 0, 120, 0, 6, 0, 0, 0, 0, 0x1F, 0x49}})});
    cases.push_back({"a TXT string past its data",
                     with(a1, {label("x"), {0, 0, 16, 0, 1, 0, 0, 0, 120, 0, 2, 5, 'a'}})});
    cases.push_back({"counts claiming 65535 of each",
                     {0, 0, 0x84, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}});
    return cases;
}

TEST(MdnsPacket, MalformedPacketsAreDroppedWhole) {
    AnswerReader reader;
    for (Malformed& c : malformed()) {
        EXPECT_FALSE(read(c.packet)) << c.what;
        // Without the response bit the answer reader would refuse the query cases for being
        // queries, and their malformed part would go untested.
        if (c.packet.size() > 2) c.packet[2] |= 0x80; // as an answer, for the browse's reader
        EXPECT_FALSE(reader.read(c.packet)) << c.what;
    }
    // The same shapes within bounds are read: a pointer backwards, a 63-byte label.
    Bytes ok = header(0, 2, 0);
    append(ok, label(std::string(63, 'a')));
    append(ok, {0, 0, 1, 0, 1});
    append(ok, label("b"));
    append(ok, {0xC0, 12, 0, 1, 0, 1});
    const auto m = read(ok);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->questions.size(), 2u);
    EXPECT_EQ(m->questions[1].name, (Name{"b", std::string(63, 'a')}));
    // Now a response with two questions and no answers: the answer reader accepts it, so an empty
    // record list alone isn't a failure.
    ok[2] = 0x84;
    EXPECT_TRUE(reader.read(ok));
}

// A trailing number counts up only from 2, the first one these functions hand out. "(box)" and
// "(1)" are taken as part of the chosen name and get " (2)" after them; for hosts "-1" is likewise
// kept, and the number goes before ".local.".
TEST(MdnsNames, NextNameAfterAConflict) {
    const std::pair<const char*, const char*> instances[] = {
        {"Vantrel on den", "Vantrel on den (2)"},
        {"Vantrel on den (2)", "Vantrel on den (3)"},
        {"Vantrel on den (9)", "Vantrel on den (10)"},
        {"Vantrel on (box)", "Vantrel on (box) (2)"},
        {"Vantrel on den (1)", "Vantrel on den (1) (2)"},
    };
    for (const auto& [from, to] : instances)
        EXPECT_EQ(next_instance(from), to) << from;
    const std::pair<const char*, const char*> hosts[] = {
        {"vantrel-den.local.", "vantrel-den-2.local."},
        {"vantrel-den-2.local.", "vantrel-den-3.local."},
        {"vantrel-pc-1.local.", "vantrel-pc-1-2.local."},
    };
    for (const auto& [from, to] : hosts)
        EXPECT_EQ(next_host(from), to) << from;
}

} // namespace
} // namespace vt::mdns
