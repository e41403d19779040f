// The XMLTV reader: one table of documents, each also read in pieces of every small size (so a
// piece ends inside every tag, reference and character); the times; the limits a hostile guide
// meets; a generated guide checked by xmltv's validator and compared with xmltv's tv_sort.
#include "guide_fixtures.h"

#include <gtest/gtest.h>

namespace vt::livetv {
namespace {

using namespace test;

// Two channels are asked for by id and a third by key alone: "cnn" matches a guide channel through
// its display name, as with "CNN HD" or "US: CNN" in the table below. The window is two days from
// kDay0, which in the minutes used by these tests is 0 to 2880.
GuideWanted wanted() {
    GuideWanted w;
    w.ids = {"one.uk", "two.uk"};
    w.keys = {"cnn"};
    w.from = kDay0;
    w.to = kDay0 + 2 * 1440 * kMinute;
    return w;
}

// Feeds doc to one reader in consecutive slices, so what the reader holds between two feeds
// decides the result. The last slice may be shorter, since substr stops at the end of doc. A piece
// of 0 would never advance, so it has to be at least 1.
std::string read_in_pieces(std::string_view doc, std::size_t piece, const GuideWanted& w) {
    XmltvReader reader(w);
    for (std::size_t at = 0; at < doc.size(); at += piece)
        reader.feed(doc.substr(at, piece));
    return render(reader.finish());
}

// A programme of one.uk from start to stop (minutes after kDay0) with the given inside.
std::string one(int start, int stop, std::string_view inside, std::string_view zone = "+0000") {
    // The zone is written after the same clock digits, it doesn't shift them: minute 600 with
    // "-0130" is a programme at 690 once read. The inside goes in as it is, so markup and broken
    // references reach the reader.
    return fmt::format("<programme start=\"{}\" stop=\"{}\" channel=\"one.uk\">{}</programme>",
                       xmltv_time(start, zone), xmltv_time(stop, zone), inside);
}

// The expected text is what render() makes of a guide: each channel's programmes as [start-stop
// title|description] in minutes after kDay0, then the name map as key=id. An empty string means
// that nothing was kept.
struct Case {
    const char* what;
    std::string body; // inside <tv>
    std::string read;
};

TEST(XmltvReader, ReadsTheGuideAsTheTableSays) {
    const std::string long_desc(1000, 'd');
    // A start tag left open, from 20:00 to 21:00 and without a zone. The case that uses it adds
    // the channel and closes the tag; 20 * 60 gives the 1200 in its expected text.
    const std::string nine = "<programme start=\"20240305200000\" stop=\"20240305210000\" ";
    // The text rows rest on runs, the stretches between markup. A run is trimmed alone and then
    // joined, so " News " and " Night " give NewsNight, and an unknown reference or invalid UTF-8
    // loses its own run while the others stay. A first title that ends up empty lets the next one
    // in. Structural errors are harsher: a wrong end tag, or one with nothing open, ends the
    // reading, and programmes already closed are kept. In the zones row a zone with a letter in it
    // drops the programme, while "+01:00" counts as no offset.
    const Case cases[] = {
        {"title, desc and references",
         one(1200, 1260,
             "<title lang=\"en\">News &amp; Weather</title><desc>Head&#108;ines &lt;live&gt; "
             "&#x263A; &apos;&quot;</desc>"),
         "one.uk: [1200-1260 News & Weather|Headlines <live> \u263A '\"]"},
        {"self-closing programme",
         "<programme start=\"20240305200000 +0000\" stop=\"20240305210000 +0000\" "
         "channel=\"one.uk\"/>",
         ""},
        {"self-closing title", one(0, 60, "<title/><title>Second</title>"),
         "one.uk: [0-60 Second]"},
        {"self-closing display-name",
         "<channel id=\"c9\"><display-name/><display-name>CNN HD</display-name></channel><channel "
         "id=\"c8\"><display-name/></channel>",
         "cnn=c9"},
        {"CDATA title", one(0, 60, "<title><![CDATA[Hidden]]></title>"), "one.uk: [0-60 ]"},
        {"comment splits a title", one(0, 60, "<title> News <!-- x --> Night </title>"),
         "one.uk: [0-60 NewsNight]"},
        {"nbsp loses its run", one(0, 60, "<title>Before<!-- -->A&nbsp;B</title>"),
         "one.uk: [0-60 Before]"},
        {"invalid UTF-8 loses its run", one(0, 60, "<title>Ok<?pi?>bad\xC3\x28</title>"),
         "one.uk: [0-60 Ok]"},
        {"mismatched end tag",
         one(0, 60, "<title>A</title>") + one(60, 120, "<title>B</titel>") +
             one(120, 180, "<title>C</title>"),
         "one.uk: [0-60 A]"},
        {"end tag with nothing open",
         one(0, 60, "<title>A</title>") + "</tv></tv>" + one(60, 120, "<title>B</title>"),
         "one.uk: [0-60 A]"},
        {"a name wanted only by key: before and after its channel",
         "<programme start=\"20240305200000 +0000\" stop=\"20240305210000 +0000\" "
         "channel=\"c9\"><title>Early</title></programme>"
         "<channel id=\"c9\"><display-name lang=\"en\">US: CNN</display-name></channel>"
         "<programme start=\"20240305210000 +0000\" stop=\"20240305220000 +0000\" "
         "channel=\"c9\"><title>Late</title></programme>",
         "c9: [1260-1320 Late] cnn=c9"},
        {"a wanted id's display names all enter the map",
         "<channel "
         "id=\"two.uk\"><display-name>Two</display-name><display-name>HD</display-name></channel>",
         "two=two.uk"},
        {"an unwanted channel's name is not kept",
         "<channel id=\"x\"><display-name>Other</display-name></channel>", ""},
        {"12, 13 and 14 digits",
         nine + "channel=\"one.uk\"><title>14</title></programme>"
                "<programme start=\"202403052200\" stop=\"2024030523001\" "
                "channel=\"one.uk\"><title>12</title></programme>"
                "<programme start=\"20240305\" stop=\"202403052300\" "
                "channel=\"one.uk\"><title>8</title></programme>",
         "one.uk: [1200-1260 14] [1320-1380 12]"},
        {"zones",
         one(600, 660, "<title>minus</title>", "-0130") +
             one(700, 760, "<title>colon</title>", "+01:00") +
             one(800, 860, "<title>Z</title>", "Z") +
             one(900, 960, "<title>letter</title>", "+01a0") +
             one(1000, 1060, "<title>plus</title>", "+0100"),
         "one.uk: [690-750 minus] [700-760 colon] [800-860 Z] [940-1000 plus]"},
        {"equal starts keep the first",
         one(0, 60, "<title>First</title>") + one(0, 90, "<title>Second</title>"),
         "one.uk: [0-60 First]"},
        {"out of order comes back sorted",
         one(120, 180, "<title>C</title>") + one(0, 60, "<title>A</title>") +
             one(60, 120, "<title>B</title>"),
         "one.uk: [0-60 A] [60-120 B] [120-180 C]"},
        {"a 1,000-character description",
         one(0, 60, "<title>T</title><desc>" + long_desc + "</desc>"),
         "one.uk: [0-60 T|" + long_desc.substr(0, 400) + "]"},
        {"two titles, the first empty",
         one(0, 60, "<title></title><title>Second</title>") +
             one(60, 120, "<title lang=\"fr\">Premier</title><title>First</title>"),
         "one.uk: [0-60 Second] [60-120 Premier]"},
        {"an empty description is none", one(0, 60, "<title>T</title><desc>  </desc>"),
         "one.uk: [0-60 T]"},
        {"a reference in the channel attribute",
         "<programme start=\"20240305200000\" stop=\"20240305210000\" "
         "channel=\"one&#46;uk\"><title>Ref</title></programme>",
         "one.uk: [1200-1260 Ref]"},
        {"a programme without channel, or with a bad time",
         "<programme start=\"20240305200000\" stop=\"20240305210000\"><title>No "
         "channel</title></programme>" +
             one(0, 60, "<title>Good</title>") +
             "<programme start=\"20240230200000\" stop=\"20240305210000\" "
             "channel=\"one.uk\"><title>30 Feb</title></programme>",
         "one.uk: [0-60 Good]"},
        {"the window is strict at both ends",
         one(0, 0, "<title>ends at from</title>") + one(2880, 2940, "<title>starts at to</title>") +
             one(2879, 2880, "<title>last</title>"),
         "one.uk: [2879-2880 last]"},
        {"declaration, doctype with a subset, PIs",
         "<?xml-stylesheet href=\"a\"?><!DOCTYPE tv [ <!ENTITY x \"y\"> ]>" +
             one(0, 60, "<title>A&x;</title><title>B</title>"),
         "one.uk: [0-60 B]"},
        {"a markup declaration of another kind stops",
         one(0, 60, "<title>A</title>") + "<!ELEMENT x>" + one(60, 120, "<title>B</title>"),
         "one.uk: [0-60 A]"},
        {"a greater-than inside an attribute",
         "<programme title=\"a>b\" start=\"20240305200000\" stop=\"20240305210000\" "
         "channel=\"one.uk\"><title>Q</title></programme>",
         "one.uk: [1200-1260 Q]"},
        {"an attribute without a value is passed over",
         "<programme bare start=\"20240305200000\" x=y stop='20240305210000' "
         "channel=\"one.uk\"><title>Bare</title></programme>",
         "one.uk: [1200-1260 Bare]"},
        {"a programme left open at the end is dropped",
         one(0, 60, "<title>A</title>") +
             "<programme start=\"20240305200000\" stop=\"20240305210000\" "
             "channel=\"one.uk\"><title>B</title>",
         "one.uk: [0-60 A]"},
    };
    // Reading whole and reading in pieces are held to the same expected text, so a row that fails
    // only in pieces points at state lost between two feeds.
    for (const auto& c : cases) {
        // The declaration before the root and the newline after it surround every body, so both
        // have to pass without effect on the result.
        const auto doc = "<?xml version=\"1.0\"?>\n<tv>" + c.body + "</tv>\n";
        const auto w = wanted();
        EXPECT_EQ(render(read_xmltv(doc, w)), c.read) << c.what;
        // With pieces of 1 a feed ends after every byte, including inside "\xC3\x28" and
        // "&#x263A;". The odd sizes move the cuts to other places in the same document, and 64
        // lets several short tags arrive in one feed.
        for (std::size_t piece : {1, 2, 3, 5, 7, 64})
            EXPECT_EQ(read_in_pieces(doc, piece, w), c.read) << c.what << " in pieces of " << piece;
    }
}

// Each limit ends the reading without an error: the programme completed before it is returned and
// what follows is lost. That is why every body starts with the same good programme and puts
// another after or inside the oversized part.
TEST(XmltvReader, AHostileGuideMeetsItsLimits) {
    const auto w = wanted();
    const std::string first = one(0, 60, "<title>Kept</title>");
    // With tv these make 258 open elements, past the 256 that the second half of this test shows
    // to be accepted.
    const std::string deep = [] {
        std::string s;
        for (int i = 0; i < 257; ++i)
            s += "<a>";
        return s;
    }();
    // Exactly 1 MiB. The cases go past it by the rest of the tag around an attribute, or by a
    // single "!" in a text.
    const std::string mib(1u << 20, 'x');
    // In order: nesting too deep, a tag too long, a text too long in an element the reader has no
    // use for, and a text too long in a title. The third shows that skipped text counts as well,
    // and the last that the programme holding such a title is not kept with a shortened one.
    const std::string cases[] = {
        first + deep + one(60, 120, "<title>Lost</title>"),
        first + "<a b=\"" + mib + "\">" + one(60, 120, "<title>Lost</title>"),
        first + "<note>" + mib + "!</note>" + one(60, 120, "<title>Lost</title>"),
        first + one(60, 120, "<title>" + mib + "!</title>"),
    };
    for (const auto& body : cases)
        EXPECT_EQ(render(read_xmltv("<tv>" + body + "</tv>", w)), "one.uk: [0-60 Kept]");
    // 256 open elements are fine: tv, 253 more, the programme and its title.
    std::string ok = "<tv>";
    for (int i = 0; i < 253; ++i)
        ok += "<a>";
    // The elements around the programme are never closed. It is kept all the same, because a
    // programme counts from its own end tag and not from the end of the document.
    ok += one(0, 60, "<title>Deep</title>");
    EXPECT_EQ(render(read_xmltv(ok, w)), "one.uk: [0-60 Deep]");

    // A title is cut at 1,000 characters, not bytes.
    const std::string stars = [] {
        std::string s;
        for (int i = 0; i < 1200; ++i)
            s += "\u2605";
        return s;
    }();
    const auto cut = read_xmltv("<tv>" + one(0, 60, "<title>" + stars + "</title>") + "</tv>", w);
    // A star is three bytes in UTF-8, so 1,000 of the 1,200 are 3,000 bytes. A cut by bytes would
    // leave 333 stars and a broken one.
    EXPECT_EQ(cut.programmes.at("one.uk")[0].title, stars.substr(0, 3000));

    // At most 50,000 programmes are kept of one guide channel.
    std::string many = "<tv>";
    // The starts are a second apart, since equal starts would be merged into one and the limit
    // never reached. The last, i = 50,009, is 13:53:29, so all of them fall on the same day,
    // before the common stop at midnight and inside the window.
    for (int i = 0; i < 50'010; ++i)
        many += fmt::format("<programme start=\"20240305{:02}{:02}{:02}\" stop=\"20240306000000\" "
                            "channel=\"one.uk\"><title>t</title></programme>",
                            i / 3600, i / 60 % 60, i % 60);
    many += "</tv>";
    // Ten more were offered than are kept. The surplus is dropped and the reading still succeeds.
    EXPECT_EQ(read_xmltv(many, w).programmes.at("one.uk").size(), kMaxProgrammesPerChannel);
}

// Times that can't be read give nullopt, and in a guide that costs the programme. Digits are taken
// as UTC unless a readable offset follows after a space.
TEST(XmltvTime, ReadsTheFormsOfTheGuide) {
    struct TimeCase {
        const char* text;
        std::optional<std::int64_t> ms;
    };
    // 20:00 UTC on the day of kDay0. An offset is subtracted from the clock time, so "-0130" comes
    // out 90 minutes later than this and "+0100" 60 minutes earlier.
    const std::int64_t at20 = kDay0 + 20 * 60 * kMinute;
    // Seconds count only when all 14 digits are there: 13 digits read like 12, and digits past the
    // 14th are ignored. A zone that isn't an offset, such as UTC or one with a colon, means no
    // offset, but "+01a0" fails the whole time. "+-100" reads as an hour behind. Dates are checked
    // against the calendar: 29 February exists in 2024, five days before kDay0, and not in 2023.
    // Hour 24, minute 60 and month 13 are refused rather than carried over.
    const TimeCase cases[] = {
        {"20240305200000 +0000", at20},
        {"20240305200000", at20},
        {"  20240305200000  ", at20},
        {"202403052000", at20},
        {"2024030520001", at20},
        {"20240305200007 +0000", at20 + 7000},
        {"20240305200000123 +0000", at20},
        {"20240305200000 -0130", at20 + 90 * kMinute},
        {"20240305200000 +0100", at20 - 60 * kMinute},
        {"20240305200000 +01:00", at20},
        {"20240305200000 Z", at20},
        {"20240305200000 UTC", at20},
        {"20240305200000+0100", at20}, // without its space the zone is part of the date
        {"20240305200000 +01a0", std::nullopt},
        {"20240305200000 +-100", at20 + 60 * kMinute},
        {"20240229120000", kDay0 - 5 * 1440 * kMinute + 12 * 60 * kMinute},
        {"20230229120000", std::nullopt},
        {"20240305240000", std::nullopt},
        {"20240305206000", std::nullopt},
        {"20241305200000", std::nullopt},
        {"2024030520", std::nullopt},
        {"20240305200\xC3\xA9", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_xmltv_time(c.text), c.ms) << c.text;
}

// The text passed in is the inside of a start tag, its name first. References in the value are
// resolved before it is returned.
TEST(XmltvAttribute, TheFirstOfTheNameDecides) {
    EXPECT_EQ(xml_attribute("channel id=\"a&amp;b\" id=\"c\"", "id"), "a&b");
    EXPECT_EQ(xml_attribute("channel  id = 'x' ", "id"), "x");
    // The first id can't be read because of its unknown reference, and the second is not tried in
    // its place. Falling back would file programmes under a channel the tag doesn't clearly name.
    EXPECT_EQ(xml_attribute("channel id=\"a&nbsp;\" id=\"c\"", "id"), std::nullopt);
    // Names compare with case, as XML has it.
    EXPECT_EQ(xml_attribute("channel ID=\"a\"", "id"), std::nullopt);
    // The prefix belongs to the name, and the bare id at the end does not disturb a value found
    // before it.
    EXPECT_EQ(xml_attribute("channel xml:id=\"a\" id", "xml:id"), "a");
    EXPECT_EQ(xml_attribute("channel", "id"), std::nullopt);
}

// A guide as xmltv's tools write it: valid by tv_validate_file, read the same before and after
// tv_sort, and tv_cat's merge of two guides read as one.
TEST(XmltvReader, GuidesOfXmltvsOwnTools) {
    ScratchDir dir;
    std::string body = channel_element("one.uk", "One") + channel_element("cnn.us", "CNN");
    // Written from the last show to the first, so the file is out of order for both channels: odd
    // shows go to one.uk, even ones to cnn.us. Show 3 runs from 180 to 240 on one.uk.
    for (int i = 9; i >= 0; --i)
        body += programme_element(i % 2 ? "one.uk" : "cnn.us", i * 60, i * 60 + 60,
                                  fmt::format("Show {} &amp; more", i), "About it.");
    spit(dir / "shuffled.xml", guide_document(body));
    // The validator and the tools are fatal checks because each later step reads the file the one
    // before it wrote.
    ASSERT_TRUE(valid_xmltv(dir / "shuffled.xml"));
    ASSERT_EQ(run_program({"tv_sort", "--output", (dir / "sorted.xml").string(),
                           (dir / "shuffled.xml").string()},
                          Output::quiet),
              0);
    const auto w = wanted();
    const auto shuffled = render(read_xmltv_file(dir / "shuffled.xml", w));
    // Sorting the file first must make no difference, as the reader orders each channel's
    // programmes itself. The literal text below then pins what both readings contain. There cnn.us
    // appears although its id was not asked for: its display name matches the key cnn.
    EXPECT_EQ(shuffled, render(read_xmltv_file(dir / "sorted.xml", w)));
    EXPECT_EQ(shuffled,
              "cnn.us: [0-60 Show 0 & more|About it.] [120-180 Show 2 & more|About it.] "
              "[240-300 Show 4 & more|About it.] [360-420 Show 6 & more|About it.] "
              "[480-540 Show 8 & more|About it.] one.uk: [60-120 Show 1 & more|About it.] "
              "[180-240 Show 3 & more|About it.] [300-360 Show 5 & more|About it.] "
              "[420-480 Show 7 & more|About it.] [540-600 Show 9 & more|About it.] cnn=cnn.us "
              "one=one.uk");

    spit(dir / "two.xml", guide_document(channel_element("two.uk", "Two") +
                                         programme_element("two.uk", 0, 30, "Two's")));
    ASSERT_TRUE(valid_xmltv(dir / "two.xml"));
    ASSERT_EQ(run_program({"tv_cat", "--output", (dir / "merged.xml").string(),
                           (dir / "sorted.xml").string(), (dir / "two.xml").string()},
                          Output::quiet),
              0);
    ASSERT_TRUE(valid_xmltv(dir / "merged.xml"));
    const auto merged = read_xmltv_file(dir / "merged.xml", w);
    // cnn.us and one.uk from the sorted guide and two.uk from the second one.
    EXPECT_EQ(merged.programmes.size(), 3u);
    EXPECT_EQ(merged.programmes.at("two.uk")[0].title, "Two's");
    // The map leads from the key of a display name to the guide's id, here "Two" to two.uk.
    EXPECT_EQ(merged.names.at("two"), "two.uk");
}

} // namespace
} // namespace vt::livetv
