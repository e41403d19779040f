// The parental notice: the parents-guide reader, and "warnings" with the parents guide faked on
// loopback and the fake TMDB for the certification.
#include "catalog/browse_rig.h"
#include "catalog/warnings.h"
#include "support/fake_web.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace vt {
namespace {

Json j(const std::string& text) {
    return Json::parse(text);
}

// Flattens the answer to "label: severity" strings in the order returned, so one comparison covers
// labels, levels and sorting.
std::string read(const std::string& answer) {
    Json list = Json::array();
    for (const auto& item : warnings::read_parents_guide(Json::parse(answer)))
        list.push_back(item.label + ": " + item.severity);
    return list.dump();
}

// One category's entry with breakdowns given as "level count" pairs.
std::string entry(const std::string& category, const std::string& breakdowns) {
    // The breakdowns go in as raw JSON, which lets a case pass an object where an array is
    // expected.
    return R"({"category":")" + category + R"(","severityBreakdowns":)" + breakdowns + "}";
}
std::string guide(std::initializer_list<std::string> entries) {
    std::string text;
    for (const auto& e : entries)
        text += (text.empty() ? "" : ",") + e;
    return R"({"parentsGuide":[)" + text + "]}";
}

// Within a category the level with the most votes, "none" aside, stands for it, and must have
// strictly more votes than the first "none" entry. In the first case mild and moderate have 175
// votes together against 120, yet nothing is shown, because only the leading level's 95 is
// compared. With 10 against 10 the category is left out too; 11 is enough.
TEST(ParentsGuide, CategoriesThatBeatTheirNoneVotesMostSevereFirst) {
    const auto b = [](const char* level, int votes) {
        return R"({"severityLevel":")" + std::string(level) + R"(","voteCount":)" +
               std::to_string(votes) + "}";
    };
    const auto list = [](std::initializer_list<std::string> items) {
        std::string text;
        for (const auto& i : items)
            text += (text.empty() ? "" : ",") + i;
        return "[" + text + "]";
    };
    struct {
        // In the mixed-case row the first "none" has 1 vote and the later 90 are ignored, so
        // severe wins with 3. An absent "none" counts as 0, so a single vote for a level would do,
        // while a breakdown that is not an array, or is missing, leaves the category out without
        // an error.
        std::string answer;
        // Levels come out in lower case, and one outside the usual scale, such as "heavy", is
        // passed on as it is. Categories without a label of their own, such as "UNKNOWN", are left
        // out whatever their votes.
        const char* read;
    } cases[] = {
        {guide({entry("VIOLENCE", list({b("none", 120), b("mild", 80), b("moderate", 95)}))}),
         "[]"},
        {guide({entry("VIOLENCE", list({b("none", 50), b("mild", 80), b("moderate", 95)}))}),
         R"(["Violence & gore: moderate"])"},
        {guide({entry("VIOLENCE", list({b("none", 10), b("severe", 10)}))}), "[]"},
        {guide({entry("VIOLENCE", list({b("none", 10), b("severe", 11)}))}),
         R"(["Violence & gore: severe"])"},
        // A tie goes to the later breakdown.
        {guide({entry("VIOLENCE", list({b("none", 10), b("mild", 40), b("moderate", 40)}))}),
         R"(["Violence & gore: moderate"])"},
        {guide({entry("VIOLENCE", list({b("none", 10), b("moderate", 40), b("mild", 40)}))}),
         R"(["Violence & gore: mild"])"},
        // ASCII case is ignored in categories and levels; only the first "none" counts.
        {guide({entry("profanity", list({b("NONE", 1), b("none", 90), b("Severe", 3)}))}),
         R"(["Strong language: severe"])"},
        {guide({entry("VIOLENCE", R"({"none":1})"), entry("PROFANITY", list({b("none", 5)}))}),
         "[]"},
        {guide({R"({"category":"VIOLENCE"})"}), "[]"},
        // The first entry of a category decides; missing or non-integer counts are 0.
        {guide(
             {entry("VIOLENCE", list({b("mild", 4)})), entry("VIOLENCE", list({b("severe", 9)}))}),
         R"(["Violence & gore: mild"])"},
        {guide({entry(
             "VIOLENCE",
             R"([{"severityLevel":"mild","voteCount":"5"},{"severityLevel":"","voteCount":9}])")}),
         "[]"},
        {guide({entry("ALCOHOL_DRUGS", list({b("heavy", 3)}))}),
         R"(["Alcohol, drugs & smoking: heavy"])"},
        {guide({entry("SEXUAL_CONTENT", list({b("mild", 5)})),
                entry("PROFANITY", list({b("severe", 5)})),
                entry("VIOLENCE", list({b("moderate", 5)})),
                entry("FRIGHTENING_INTENSE_SCENES", list({b("severe", 5)})),
                entry("UNKNOWN", list({b("severe", 5)}))}),
         R"(["Strong language: severe","Frightening & intense scenes: severe",)"
         R"("Violence & gore: moderate","Sex & nudity: mild"])"},
        {R"({"parentsGuide":{"VIOLENCE":1}})", "[]"},
        {R"([1,2])", "[]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read(c.answer), c.read) << c.answer;
}

// The parents guide on loopback: one answer for every title, a log of the ids and Accept headers.
class FakeGuide {
  public:
    FakeGuide() {
        // The pattern takes one path segment as the id, and each request is logged whatever status
        // is set, so failed lookups are counted too.
        server_.routes().Get(R"(/titles/([^/]+)/parentsGuide)", [this](const httplib::Request& req,
                                                                       httplib::Response& res) {
            std::lock_guard guard(lock_);
            asked_.push_back(std::string(req.matches[1]) + " " + req.get_header_value("Accept"));
            res.status = status_;
            res.set_content(body_, "application/json");
        });
        server_.start();
        // The address contains the server's port, so this has to follow start(). It must also come
        // before the first "warnings" call of a test.
        setenv("VANTREL_ENDPOINT_PARENTS_GUIDE", (server_.base() + "/titles").c_str(), 1);
    }
    void answer(int status, std::string body) {
        std::lock_guard guard(lock_);
        status_ = status;
        body_ = std::move(body);
    }
    // Returns a copy made under the lock, so a test can look at the log while the server goes on
    // handling requests.
    std::vector<std::string> asked() {
        std::lock_guard guard(lock_);
        return asked_;
    }

  private:
    test::FakeServer server_;
    // Guards the status, the body and the log, which the test's thread and the server's handler
    // both use.
    std::mutex lock_;
    int status_ = 200;
    // With no "none" votes to beat, the 3 votes for mild are enough, so a guide left as it is
    // gives the one warning in kMild.
    std::string body_ = guide({entry("VIOLENCE", R"([{"severityLevel":"mild","voteCount":3}])")});
    std::vector<std::string> asked_;
};

Json meta(const std::string& id) {
    return Json{{"meta", {{"id", id}, {"type", "movie"}, {"name", "A film"}}}};
}

// The rating is null in both constants: they are what the command gives when no certification was
// found, with or without warnings.
const Json kMild =
    j(R"({"rating":null,"warnings":[{"label":"Violence & gore","severity":"mild"}]})");
const Json kNothing = j(R"({"rating":null,"warnings":[]})");

TEST(Warnings, EpisodeIdsLookUpTheirSeriesOnceAndTheAnswerIsKept) {
    FakeGuide guide_service;
    test::BrowseRig rig;
    // The season and episode are cut off before the lookup, so this call and the next share one
    // kept answer under tt0111161, and the guide is asked once.
    EXPECT_EQ(rig.reply("warnings", meta("tt0111161:1:2")), kMild);
    EXPECT_EQ(rig.reply("warnings", meta("tt0111161")), kMild);
    EXPECT_EQ(guide_service.asked(), std::vector<std::string>{"tt0111161 application/json"});
    EXPECT_EQ(rig.tmdb.seen().size(), 0u); // no key, no rating lookup

    // Other ids answer at once, ask nothing and keep nothing.
    for (const char* id : {"kitsu:1", "t", "TT0111161", ":tt1", "tt0111161x", "tt", "tt/../../x"})
        EXPECT_EQ(rig.reply("warnings", meta(id)), kNothing) << id;
    // Still the one request from before: an id that is not "tt" and digits up to its first colon
    // is turned away before the guide is asked. This keeps something like "tt/../../x" out of the
    // request path.
    EXPECT_EQ(guide_service.asked().size(), 1u);
    // A missing meta and a meta without an id are caller errors with texts of their own, unlike an
    // unknown kind of id, which gets an ordinary empty reply.
    EXPECT_EQ(rig.reply("warnings", Json::object()), "error: missing meta");
    EXPECT_EQ(rig.reply("warnings", Json{{"meta", {{"name", "x"}}}}), "error: meta without id");
}

// To the caller a 503 or a 404 looks the same as a title without warnings, but neither is
// remembered. The four calls for tt1 make three requests: 503, 404, then the good answer, which
// serves the fourth.
TEST(Warnings, AnOutageIsNotKeptAsNoWarnings) {
    FakeGuide guide_service;
    test::BrowseRig rig;
    guide_service.answer(503, "");
    EXPECT_EQ(rig.reply("warnings", meta("tt1")), kNothing);
    guide_service.answer(404, R"({"message":"not found"})");
    EXPECT_EQ(rig.reply("warnings", meta("tt1")), kNothing);
    guide_service.answer(200,
                         guide({entry("VIOLENCE", R"([{"severityLevel":"mild","voteCount":3}])")}));
    EXPECT_EQ(rig.reply("warnings", meta("tt1")), kMild);
    EXPECT_EQ(rig.reply("warnings", meta("tt1")), kMild);
    EXPECT_EQ(guide_service.asked().size(), 3u);

    // An empty answer is an answer, and is kept.
    guide_service.answer(200, R"({"parentsGuide":[]})");
    // The guide answered properly here, so the empty list is kept: two calls add one request and
    // bring the count from three to four.
    EXPECT_EQ(rig.reply("warnings", meta("tt2")), kNothing);
    EXPECT_EQ(rig.reply("warnings", meta("tt2")), kNothing);
    EXPECT_EQ(guide_service.asked().size(), 4u);
}

// The rating takes two TMDB steps, from the IMDb id to film 278 and from there to its US
// certification. It is kept together with the warnings as one answer, so a failure on the TMDB
// side means that the guide is asked again as well.
TEST(Warnings, TheRatingComesFromTheCertificationLookupAndAFailureIsAskedAgain) {
    FakeGuide guide_service;
    test::BrowseRig rig;
    rig.set_key();
    rig.tmdb.answer("/find/tt0111161", R"({"movie_results":[{"id":278}],"tv_results":[]})");
    rig.tmdb.answer("/movie/278/release_dates",
                    R"({"results":[{"iso_3166_1":"US","release_dates":[{"certification":"R"}]}]})");
    const Json rated =
        j(R"({"rating":"R","warnings":[{"label":"Violence & gore","severity":"mild"}]})");
    EXPECT_EQ(rig.reply("warnings", meta("tt0111161")), rated);

    rig.tmdb.answer("/find/tt0222222", R"({"status_message":"Down."})", 500);
    // The failed lookup costs only the rating: the warnings are still returned, but nothing is
    // kept.
    EXPECT_EQ(rig.reply("warnings", meta("tt0222222")), kMild);
    rig.tmdb.answer("/find/tt0222222", R"({"movie_results":[],"tv_results":[]})");
    // The same reply as before for a different reason: TMDB now answers that it knows no such
    // title, which is a result and can be kept.
    EXPECT_EQ(rig.reply("warnings", meta("tt0222222")), kMild);
    EXPECT_EQ(rig.tmdb.count("/find/tt0222222"), 2u);
    // One request for the first title and two for the second, since its first answer was not kept.
    // The last call below leaves the count at three.
    EXPECT_EQ(guide_service.asked().size(), 3u);
    EXPECT_EQ(rig.reply("warnings", meta("tt0222222")), kMild); // now kept
    EXPECT_EQ(guide_service.asked().size(), 3u);
}

} // namespace
} // namespace vt
