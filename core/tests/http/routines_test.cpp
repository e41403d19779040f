// The reply rules of send and send_json, and the request builders, against a local fake server.
#include "http/client.h"
#include "support/fake_web.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <mutex>

namespace vt::http {
namespace {

using test::FakeServer;

struct Answer {
    int status;
    std::string body;
    std::string type = "application/json";
};

// The position in this list is the number in the path: /answer/5 replies with entry 5. Tests name
// entries by that number, so new ones belong at the end. The list is built once and never changes,
// so server threads and tests can read it together.
const std::vector<Answer>& answers() {
    static const std::vector<Answer> list = {
        /*0*/ {204, ""},
        /*1*/ {200, "  \n"},
        /*2*/ {200, "null"},
        /*3*/ {200, "[]"},
        /*4*/ {200, "<html><body>Hello</body></html>", "text/html"},
        /*5*/ {404, R"({"error":"Not found here"})"},
        /*6*/ {401, R"({"error":{"code":7,"message":"Bad key"}})"},
        /*7*/ {400, R"({"error":{"code":7},"message":"Top level"})"},
        /*8*/ {500, R"({"error":42})"},
        /*9*/ {500, R"({"error":false})"},
        /*10*/ {500, R"({"error":"  "})"},
        /*11*/ {502, "<html>Bad gateway</html>", "text/html"},
        /*12*/ {400, R"({"message":"  spaced  "})"},
        /*13*/ {500, R"({"error":"x","b":[1]})"},
        /*14*/ {200, R"({"b":1,"a":{"z":true}})"},
        /*15*/ {200, std::string(129, '[') + std::string(129, ']')},
        /*16*/ {409, R"({"error":null,"message":["no"]})"},
    };
    return list;
}

// Requests arrive on the server's threads while the test reads on its own, hence the lock around
// both.
struct Seen {
    std::mutex m;
    std::vector<httplib::Request> requests;
    void add(const httplib::Request& r) {
        std::lock_guard lock(m);
        requests.push_back(r);
    }
    // Returns a copy, which stays valid when a later add moves the vector's storage. At least one
    // request must have been recorded, since back() on an empty vector is undefined.
    httplib::Request last() {
        std::lock_guard lock(m);
        return requests.back();
    }
};

// The server and the record of requests are shared by the whole suite, while GoogleTest builds a
// new fixture, and so a new client_, for each test. Recorded requests pile up across tests, which
// is why tests look only at the last one.
class HttpRoutines : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        server_ = new FakeServer;
        seen_ = new Seen;
        server_->routes().Get(R"(/answer/(\d+))",
                              [](const httplib::Request& req, httplib::Response& res) {
                                  // The route admits digits only, and at() throws for a number
                                  // past the end instead of reading beyond the list.
                                  const auto& a = answers().at(std::stoul(req.matches[1]));
                                  res.status = a.status;
                                  // An empty body sets no content at all, so the 204 entry goes
                                  // out without a content type.
                                  if (!a.body.empty()) res.set_content(a.body, a.type.c_str());
                              });
        auto echo = [](const httplib::Request& req, httplib::Response& res) {
            // Recorded before the reply is filled in, so once a client has its answer, last()
            // already shows that request.
            seen_->add(req);
            res.set_content(R"({"ok":true})", "application/json");
        };
        server_->routes().Get("/echo", echo);
        server_->routes().Post("/echo", echo);
        server_->routes().Delete("/echo", echo);
        // Routes are registered first, so no request can meet a server that lacks them.
        server_->start();
    }
    static void TearDownTestSuite() {
        // The server goes first because its echo handlers write through seen_.
        delete server_;
        delete seen_;
    }
    static std::string url(const std::string& path) { return server_->base() + path; }
    static std::string answer(std::size_t i) { return url("/answer/" + std::to_string(i)); }

    Client client_;
    static FakeServer* server_;
    static Seen* seen_;
};
FakeServer* HttpRoutines::server_ = nullptr;
Seen* HttpRoutines::seen_ = nullptr;

TEST_F(HttpRoutines, SendJsonRules) {
    using K = HttpError::Kind;
    struct Case {
        std::size_t answer;
        std::optional<std::string> json; // the dumped value on success
        K kind;
        std::uint16_t status;
        std::string text; // exact, or a prefix for Message
    };
    // K::Network and 0 are fillers here: the loop moves on after comparing the value and never
    // reads them.
    const auto ok = [](std::size_t answer, std::string json) {
        return Case{answer, json, K::Network, 0, ""};
    };
    const auto failed = [](std::size_t answer, K kind, std::uint16_t status, std::string text) {
        return Case{answer, std::nullopt, kind, status, std::move(text)};
    };
    // The error text is looked for in steps: a string or other scalar in "error", then "message"
    // inside an "error" object, then a top-level "message". Thus 42 reads as "42", and entry 7,
    // whose error object has only a code, gives "Top level". A blank string, a null error with an
    // array message, or HTML falls through to "Request failed" with the status. Text that is used
    // keeps its outer spaces.
    const Case cases[] = {
        ok(0, "null"),
        ok(1, "null"),
        ok(2, "null"),
        ok(3, "[]"),
        failed(4, K::Message, 0, "Unexpected reply: "),
        failed(5, K::Status, 404, "Not found here"),
        failed(6, K::Status, 401, "Bad key"),
        failed(7, K::Status, 400, "Top level"),
        failed(8, K::Status, 500, "42"),
        failed(9, K::Status, 500, "false"),
        failed(10, K::Status, 500, "Request failed (500)"),
        failed(11, K::Status, 502, "Request failed (502)"),
        failed(12, K::Status, 400, "  spaced  "),
        ok(14, R"({"b":1,"a":{"z":true}})"),
        failed(15, K::Message, 0, "Unexpected reply: "),
        failed(16, K::Status, 409, "Request failed (409)"),
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        const auto r = async::block_on(get_json(client_, answer(c.answer), {}));
        if (c.json) {
            ASSERT_TRUE(r.has_value()) << r.error().text;
            EXPECT_EQ(r->dump(), *c.json);
            continue;
        }
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind, c.kind);
        EXPECT_EQ(r.error().status, c.status);
        // A reply with a success status but an unreadable body carries status 0, and its text ends
        // in a parser detail. Only the prefix is compared, and the size check proves that
        // something follows it.
        if (c.kind == K::Message) {
            EXPECT_TRUE(r.error().what().starts_with(c.text)) << r.error().what();
            EXPECT_GT(r.error().what().size(), c.text.size());
        } else {
            EXPECT_EQ(r.error().what(), c.text);
        }
    }
}

TEST_F(HttpRoutines, SendKeepsEveryStatusAndTheText) {
    struct Case {
        std::size_t answer;
        std::uint16_t status;
        std::optional<std::string> json;
    };
    // Unlike get_json, send reports a 500 as a value and still parses its JSON. Blank, HTML and
    // too deeply nested bodies leave json empty without making the call fail, and the text stays
    // as it was sent.
    const Case cases[] = {{0, 204, {}},
                          {1, 200, {}},
                          {4, 200, {}},
                          {13, 500, R"({"error":"x","b":[1]})"},
                          {15, 200, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        const auto r = async::block_on(send(client_.get(answer(c.answer))));
        ASSERT_TRUE(r.has_value()) << r.error().text;
        EXPECT_EQ(r->status, c.status);
        EXPECT_EQ(r->text, answers()[c.answer].body);
        EXPECT_EQ(r->json.has_value(), c.json.has_value());
        if (c.json && r->json) {
            EXPECT_EQ(r->json->dump(), *c.json);
        }
    }
}

TEST_F(HttpRoutines, DefaultHeadersAndGivenHeadersInOrder) {
    // block_on returns only when the call has finished, so the request read next is this one.
    ASSERT_TRUE(async::block_on(get_json(client_, url("/echo"), {{"X-One", "1"}, {"X-Two", "2"}})));
    const auto req = seen_->last();
    EXPECT_EQ(req.get_header_value("User-Agent"), "VantrelDesktop/0.2.6");
    EXPECT_EQ(req.get_header_value("Accept"), "*/*");
    EXPECT_EQ(req.get_header_value("X-One"), "1");
    EXPECT_EQ(req.get_header_value("X-Two"), "2");
    // A GET without a body announces no content type.
    EXPECT_FALSE(req.has_header("Content-Type"));
}

TEST_F(HttpRoutines, PostJsonSendsCompactJson) {
    Json body = {{"b", 1}, {"a", "é"}};
    ASSERT_TRUE(
        async::block_on(post_json(client_, url("/echo"), body, {{"Authorization", "Bearer t"}})));
    const auto req = seen_->last();
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.body, R"({"b":1,"a":"é"})");
    EXPECT_EQ(req.get_header_value("Content-Type"), "application/json");
    EXPECT_EQ(req.get_header_value("Authorization"), "Bearer t");
}

TEST_F(HttpRoutines, FormPostBodiesAndBearer) {
    // The pairs are encoded but the token is not: "/", "+" and "=" reach the header unchanged.
    ASSERT_TRUE(async::block_on(
        send(form_post(client_, url("/echo"), {{"q", "a b"}, {"page", "2"}}, "to/k+en="))));
    auto req = seen_->last();
    EXPECT_EQ(req.body, "q=a+b&page=2");
    EXPECT_EQ(req.get_header_value("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(req.get_header_value("Authorization"), "Bearer to/k+en=");

    // No pairs still makes a valid POST with an empty body, and nullopt leaves the Authorization
    // header out altogether.
    ASSERT_TRUE(async::block_on(send(form_post(client_, url("/echo"), {}, std::nullopt))));
    req = seen_->last();
    EXPECT_EQ(req.body, "");
    EXPECT_FALSE(req.has_header("Authorization"));
}

// The transfer thread sets up each request on a handle that an earlier one used.
TEST_F(HttpRoutines, ARequestCarriesNothingOfTheOneBefore) {
    // Leaves a method, a body, a content type and a token behind, each of which the DELETE below
    // must not show.
    ASSERT_TRUE(async::block_on(
        post_json(client_, url("/echo"), Json{{"a", 1}}, {{"Authorization", "Bearer t"}})));
    ASSERT_TRUE(
        async::block_on(send(client_.request("DELETE", url("/echo")).header("X-One", "1"))));
    auto req = seen_->last();
    EXPECT_EQ(req.method, "DELETE");
    EXPECT_EQ(req.body, "");
    EXPECT_FALSE(req.has_header("Authorization"));
    EXPECT_FALSE(req.has_header("Content-Type"));

    // Going back to GET checks that the DELETE method and its X-One header are gone too, while the
    // default User-Agent is still sent.
    ASSERT_TRUE(async::block_on(get_json(client_, url("/echo"), {})));
    req = seen_->last();
    EXPECT_EQ(req.method, "GET");
    EXPECT_EQ(req.body, "");
    EXPECT_FALSE(req.has_header("X-One"));
    EXPECT_FALSE(req.has_header("Authorization"));
    EXPECT_EQ(req.get_header_value("User-Agent"), "VantrelDesktop/0.2.6");
}

TEST_F(HttpRoutines, QueryValuesAreFormEncoded) {
    auto r = client_.get(url("/echo"));
    r.query("q", "a b&c").query("n", "é");
    ASSERT_TRUE(async::block_on(send(std::move(r))));
    const auto req = seen_->last();
    // The server decodes the query, so getting "a b&c" back whole proves the "&" was escaped; left
    // bare, it would have ended q at "a b".
    EXPECT_EQ(req.get_param_value("q"), "a b&c");
    EXPECT_EQ(req.get_param_value("n"), "é");
}

} // namespace
} // namespace vt::http
