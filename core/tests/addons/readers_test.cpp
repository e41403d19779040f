// The lenient readers of add-on JSON, manifests, the resource test and installed entries.
#include "addons/entry.h"
#include "addons/manifest.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vt;
using namespace vt::addons;

namespace {

// Json::parse throws on malformed text, so a slip in a literal here ends the test with an
// exception and never reaches the reader as odd input.
Json j(const char* text) {
    return Json::parse(text);
}

} // namespace

TEST(AddonsLenient, TextsNumbersAndFlags) {
    // Each row puts one JSON value through three readers, and std::nullopt means that the reader
    // finds nothing usable in it.
    struct Case {
        const char* json;
        // Padding decides only whether a text counts as blank and is kept in the result: " padded
        // " comes back with its spaces, while a text of nothing but spaces, U+00A0 or U+3000 gives
        // nothing.
        std::optional<std::string> text;
        // Texts are trimmed before they are read as numbers, one sign is allowed and the rest must
        // be digits: " 12 " gives 12, "+-3" and "3x" give nothing. The number 2.5 is cut to 2.
        // Values past the int32 maximum of 2147483647 are refused, not wrapped; 4294967296 is 2^32
        // and would turn into 0 if it were simply narrowed.
        std::optional<std::int32_t> whole;
        // Flags come from JSON booleans or the words true and false in any case of letters;
        // neither 42 nor "yes" counts as one.
        std::optional<bool> flag;
    };
    const Case cases[] = {
        {R"("abc")", "abc", std::nullopt, std::nullopt},
        {R"(" padded ")", " padded ", std::nullopt, std::nullopt},
        {R"("   ")", std::nullopt, std::nullopt, std::nullopt},
        {R"("\u00a0\u3000")", std::nullopt, std::nullopt, std::nullopt},
        {R"("")", std::nullopt, std::nullopt, std::nullopt},
        {"42", "42", 42, std::nullopt},
        {"-7", "-7", -7, std::nullopt},
        {"2.5", "2.5", 2, std::nullopt},
        {"true", "true", std::nullopt, true},
        {R"("TRUE")", "TRUE", std::nullopt, true},
        {R"("False")", "False", std::nullopt, false},
        {R"("yes")", "yes", std::nullopt, std::nullopt},
        {R"(" 12 ")", " 12 ", 12, std::nullopt},
        {R"("\u00a012\u3000")", "\u00a012\u3000", 12, std::nullopt}, // Unicode padding too
        {R"("+3")", "+3", 3, std::nullopt},
        {R"("+-3")", "+-3", std::nullopt, std::nullopt},
        {R"("3x")", "3x", std::nullopt, std::nullopt},
        {R"("2147483648")", "2147483648", std::nullopt, std::nullopt},
        {"4294967296", "4294967296", std::nullopt, std::nullopt},
        {"null", std::nullopt, std::nullopt, std::nullopt},
        {"[1]", std::nullopt, std::nullopt, std::nullopt},
        {R"({"a":1})", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        Json v = j(c.json);
        EXPECT_EQ(lenient::value_text(v), c.text);
        EXPECT_EQ(lenient::value_whole(v), c.whole);
        EXPECT_EQ(lenient::value_bool(v), c.flag);
    }
    // Elements are turned into text as value_text does: 7 and true become "7" and "true", while
    // null, the empty text and the object are dropped without failing the list.
    EXPECT_EQ(lenient::value_strings(j(R"(["a", 7, null, "", true, {}])")),
              (std::vector<std::string>{"a", "7", "true"}));
    // A lone text isn't taken as a list of one; the empty optional keeps "not an array" apart from
    // an array with nothing usable in it.
    EXPECT_EQ(lenient::value_strings(j(R"("a")")), std::nullopt);
    // U+3000 takes three bytes in UTF-8 and U+00A0 two, so trimming has to remove whole
    // characters, mixed here with a plain space and a tab.
    EXPECT_EQ(std::string(text::trim("\u3000 Anna\t\u00a0")), "Anna");
}

TEST(AddonsManifest, ReadsLeniently) {
    // Only a value that isn't an object gives no manifest at all; objects with missing or odd
    // fields are still read, which is why the next lines dereference at once.
    EXPECT_FALSE(read_manifest(j("[]")));
    EXPECT_EQ(read_manifest(j(R"({"id":"a"})"))->name, "Addon");
    EXPECT_EQ(read_manifest(j(R"({"id":"a","name":"  "})"))->name, "Addon");
    EXPECT_EQ(read_manifest(j(R"({"id":"a","name":12})"))->name, "12");
    // Reading and validity are separate: a blank id still yields a manifest, and the caller has to
    // ask valid() before using it.
    EXPECT_FALSE(read_manifest(j(R"({"id":" "})"))->valid());

    // One bad part must not cost the rest. The first catalog has no id and is dropped, so "top"
    // moves to index 0 and "s" to index 1.
    auto m = read_manifest(j(R"({
        "id": "x", "version": 3, "unknown": {"kept": true},
        "catalogs": [
            {"type": "movie", "name": "no id"},
            {"type": "movie", "id": "top", "extra": [{"isRequired": true}, {"name": "genre", "isRequired": "TRUE"}, {"name": "skip"}],
             "extraSupported": ["genre", 3]},
            {"type": "series", "id": "s", "extra": "not an array"}
        ]})"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->version, "3");
    // The raw JSON stays with the manifest, so fields the reader has no member for survive.
    EXPECT_EQ(m->raw["unknown"]["kept"], true);
    ASSERT_EQ(m->catalogs.size(), 2u);
    const auto& top = m->catalogs[0];
    EXPECT_EQ(top.id, "top");
    // Of the three extras the one without a name goes, leaving "genre" and "skip". The text "TRUE"
    // counts as a set flag, and a missing isRequired reads as false.
    ASSERT_EQ(top.extra.size(), 2u);
    EXPECT_EQ(top.extra[0].name, "genre");
    EXPECT_TRUE(top.extra[0].isRequired);
    EXPECT_FALSE(top.extra[1].isRequired);
    EXPECT_EQ(top.extraSupported, (std::vector<std::string>{"genre", "3"}));
    // A list absent from the JSON stays an empty optional, whereas an "extra" that isn't an array
    // becomes an empty list and its catalog is kept.
    EXPECT_FALSE(top.extraRequired);
    EXPECT_TRUE(m->catalogs[1].extra.empty());

    // Comparing the dump also fixes the order of the fields, and it shows that absent ones are
    // written as null instead of being left out.
    EXPECT_EQ(manifest_summary(*m).dump(),
              R"({"id":"x","name":"Addon","version":"3","description":null,"logo":null})");
}

TEST(AddonsManifest, SupportsTable) {
    // A row asks whether the manifest serves this resource for this type and id; types are
    // compared with case, so "Movie" doesn't match "movie".
    struct Case {
        const char* manifest;
        const char* resource;
        const char* type;
        const char* id;
        bool served;
    };
    const char* plain =
        R"({"id":"a","types":["movie","series"],"resources":["meta","stream"],"idPrefixes":["tt"]})";
    const char* empty_prefixes =
        R"({"id":"a","types":["movie"],"resources":["meta"],"idPrefixes":[]})";
    // No entry here is a usable prefix, so the list ends up empty and, like an empty or absent
    // one, puts no limit on ids.
    const char* junk_prefixes =
        R"({"id":"a","types":["movie"],"resources":["meta"],"idPrefixes":[null,{},[]]})";
    const char* no_prefixes = R"({"id":"a","types":["movie"],"resources":["meta"]})";
    // The first entry that matches the resource decides. The plain "meta" takes the manifest's
    // types, so "series" is refused although the later object lists it.
    const char* string_first =
        R"({"id":"a","types":["movie"],"resources":["meta",{"name":"meta","types":["series"]}]})";
    // The number and the nameless object are passed over. The types and prefixes of the "meta"
    // object replace the manifest's: "movie" is refused although the manifest lists it, and "tt5"
    // lacks the "kitsu:" prefix.
    const char* object_only =
        R"({"id":"a","types":["movie","series"],"resources":[7,{"types":["movie"]},{"name":"meta","types":["series"],"idPrefixes":["kitsu:"]}]})";
    // A plain resource name relies on the manifest's types, so without them nothing is served;
    // absent prefixes, by contrast, allow every id.
    const char* no_types = R"({"id":"a","resources":["meta"]})";
    const Case cases[] = {
        {plain, "meta", "movie", "tt1", true},
        {plain, "meta", "movie", "kitsu:1", false},
        {plain, "meta", "Movie", "tt1", false},
        {plain, "subtitles", "movie", "tt1", false},
        {empty_prefixes, "meta", "movie", "anything", true},
        {junk_prefixes, "meta", "movie", "anything", true},
        {no_prefixes, "meta", "movie", "anything", true},
        {string_first, "meta", "movie", "x", true},
        {string_first, "meta", "series", "x", false},
        {object_only, "meta", "series", "kitsu:5", true},
        {object_only, "meta", "movie", "kitsu:5", false},
        {object_only, "meta", "series", "tt5", false},
        {object_only, "stream", "series", "kitsu:5", false},
        {no_types, "meta", "movie", "tt1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.manifest) + " " + c.resource + " " + c.type + " " + c.id);
        EXPECT_EQ(supports(*read_manifest(j(c.manifest)), c.resource, c.type, c.id), c.served);
    }
}

TEST(AddonsEntry, AddressesAndNames) {
    struct Case {
        const char* entry;
        const char* transport;
        const char* base;
        // The manifest's name comes first, else the host with its port; an address without a host
        // gives an empty name.
        const char* name;
    };
    const Case cases[] = {
        {R"({"url":"https://a.example/x/manifest.json"})", "https://a.example/x/manifest.json",
         "https://a.example/x", "a.example"},
        {R"({"url":"https://a.example/manifest.json?k=1/2"})",
         "https://a.example/manifest.json?k=1/2", "https://a.example", "a.example"},
        {R"({"url":"https://a.example/manifest.json/"})", "https://a.example/manifest.json/",
         "https://a.example/manifest.json", "a.example"},
        {R"({"url":"/manifest.json"})", "/manifest.json", "", ""},
        {R"({"url":"http://127.0.0.1:8080/manifest.json"})", "http://127.0.0.1:8080/manifest.json",
         "http://127.0.0.1:8080", "127.0.0.1:8080"},
        {R"({"url":" ","transportUrl":"https://b.example/m/"})", "https://b.example/m/",
         "https://b.example/m", "b.example"},
        {R"({"url":"https://c.example/manifest.json","manifest":{"id":"c","name":"Cee"}})",
         "https://c.example/manifest.json", "https://c.example", "Cee"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        auto e = read_entry(j(c.entry));
        ASSERT_TRUE(e);
        EXPECT_EQ(transport_url(*e), c.transport);
        EXPECT_EQ(base_url(*e), c.base);
        EXPECT_EQ(display_name(*e), c.name);
    }
    // An entry must be an object with a usable address: a bare text, a manifest alone, or a blank
    // "url" beside a null "transportUrl" gives none. A blank "url" does fall back to a filled
    // "transportUrl", as in the table.
    EXPECT_FALSE(read_entry(j(R"("https://a.example/manifest.json")")));
    EXPECT_FALSE(read_entry(j(R"({"manifest":{"id":"x"}})")));
    EXPECT_FALSE(read_entry(j(R"({"url":"","transportUrl":null})")));
}

// The short name a made account descriptor carries: only a leading "https://" goes.
TEST(AddonsEntry, UrlKeyAndEntryUrls) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"url":"https://a.example/x/manifest.json"})", "a.example"},
        {R"({"url":"https://a.example:8443"})", "a.example:8443"},
        {R"({"url":"http://b.example/manifest.json"})", "http:"},
        {R"({"transportUrl":"https://c.example/m/manifest.json"})", "c.example"},
        {R"({"url":"https://d.example/manifest.json","manifest":{"id":"d","name":"Dee"}})", "Dee"},
        {R"({"url":"https://e.example/manifest.json","manifest":{"id":"e"}})", "Addon"},
        {R"({"url":"https://f.example/manifest.json","manifest":"not an object"})", "f.example"},
    };
    std::vector<AddonEntry> list;
    std::vector<std::string> urls;
    for (const auto& [text, key] : cases) {
        SCOPED_TRACE(text);
        auto e = read_entry(j(text));
        ASSERT_TRUE(e);
        EXPECT_EQ(url_key(*e), key);
        list.push_back(*e);
        urls.push_back(transport_url(*e));
    }
    // The addresses must come back in the order of the entries.
    EXPECT_EQ(entry_urls(list), urls);
    EXPECT_EQ(entry_urls({}), std::vector<std::string>{});
}

TEST(AddonsEntry, StreamsEnabledAndStateItem) {
    // Only the JSON false and the exact text "false" switch streams off. This is stricter than
    // value_bool, which would also read "FALSE" as false; here it leaves them on, as 0 and null
    // do.
    const std::pair<const char*, bool> cases[] = {
        {R"({"url":"u"})", true},
        {R"({"url":"u","streamsEnabled":false})", false},
        {R"({"url":"u","streamsEnabled":"false"})", false},
        {R"({"url":"u","streamsEnabled":"FALSE"})", true},
        {R"({"url":"u","streamsEnabled":0})", true},
        {R"({"url":"u","streamsEnabled":null})", true},
    };
    for (const auto& [entry, enabled] : cases)
        EXPECT_EQ(streams_enabled(*read_entry(j(entry))), enabled) << entry;

    // Set before default_list() is called, as the default entry's address is built from this
    // endpoint.
    setenv("VANTREL_ENDPOINT_CINEMETA", "https://cinemeta.example", 1);
    auto list = default_list();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(
        list[0].object.dump(),
        R"({"url":"https://cinemeta.example/manifest.json","manual":false,"streamsEnabled":true})");
    // The state item adds the derived base address and display name. With no manifest in the entry
    // the name falls back to the host, and "manifest" is an explicit null.
    EXPECT_EQ(
        entry_json(list[0]).dump(),
        R"({"url":"https://cinemeta.example/manifest.json","baseUrl":"https://cinemeta.example",)"
        R"("displayName":"cinemeta.example","streamsEnabled":true,"manifest":null})");
    EXPECT_EQ(cinemeta_base_url(), "https://cinemeta.example");
    // The environment belongs to the whole process, so the override is removed for the tests that
    // run later.
    unsetenv("VANTREL_ENDPOINT_CINEMETA");
}
