/*
 * Answers GET and POST requests on a local server and keeps each one for the test to inspect. The
 * route handler takes a request apart and passes it to handle(), which checks a generateContent
 * body first, then takes lock_ to log the request, sit out a delay and choose status and body. The
 * setters write the same guarded state, so a test can change the answers while the server runs. A
 * body that parses but has the wrong shape is noted in the log as a problem and doesn't change the
 * answer.
 */
#include "support/fake_gemini.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdlib>

namespace vt::test {
namespace {

using Ordered = nlohmann::ordered_json;

const std::string kGeminiJson(kUncompressedJson);

// The model object of GET /v1beta/models/<model>.
std::string model_object(const std::string& model) {
    // A braced list becomes an object when its elements are pairs that begin with a string. The
    // two method names are plain strings, so that list stays an array.
    return Ordered{{"name", "models/" + model},
                   {"version", "001"},
                   {"displayName", "Gemini 3.5 Flash-Lite"},
                   {"description", "A fast and cost-efficient multimodal model."},
                   {"inputTokenLimit", 1048576},
                   {"outputTokenLimit", 65536},
                   {"supportedGenerationMethods", {"generateContent", "countTokens"}},
                   {"temperature", 1},
                   {"topP", 0.95},
                   {"topK", 64},
                   {"maxTemperature", 2},
                   {"thinking", true}}
        .dump();
}

struct Failure {
    int code;
    const char* status;
    const char* message;
};

constexpr Failure kFailures[] = {
    {400, "INVALID_ARGUMENT", "Request contains an invalid argument."},
    {401, "UNAUTHENTICATED", "Request had invalid authentication credentials."},
    {403, "PERMISSION_DENIED",
     "Method doesn't allow unregistered callers (callers without established identity). Please "
     "use API Key or other form of API consumer identity to call this API."},
    {404, "NOT_FOUND", "models/unknown is not found for API version v1beta."},
    {429, "RESOURCE_EXHAUSTED", "Resource has been exhausted (e.g. check quota)."},
    {500, "INTERNAL",
     "An internal error has occurred. Please retry or report in "
     "https://developers.generativeai.google/guide/troubleshooting"},
    {503, "UNAVAILABLE", "The model is overloaded. Please try again later."},
};

// The service's error object for code; with the reason, the ErrorInfo of an invalid key.
std::string error_object(int code, bool key_invalid) {
    // The fallback for a code that isn't in the table: 418 keeps its number and gets the status
    // "UNKNOWN".
    Failure failure{code, "UNKNOWN", "Unknown error."};
    for (const auto& f : kFailures)
        if (f.code == code) failure = f;
    Ordered error{{"code", code}, {"message", failure.message}, {"status", failure.status}};
    // Replaces the message and adds details but leaves code and status, so a 400 still says
    // "INVALID_ARGUMENT".
    if (key_invalid) {
        error["message"] = "API key not valid. Please pass a valid API key.";
        error["details"] =
            Ordered::array({{{"@type", "type.googleapis.com/google.rpc.ErrorInfo"},
                             {"reason", "API_KEY_INVALID"},
                             {"domain", "googleapis.com"},
                             {"metadata", {{"service", "generativelanguage.googleapis.com"}}}}});
    }
    return Ordered{{"error", error}}.dump();
}

// Standard Base64 decoded, or nothing for text that is not.
std::optional<std::string> decode_base64(const std::string& text) {
    if (text.size() % 4 != 0) return std::nullopt;
    // Four characters give three bytes, so 8 characters need room for 6.
    std::string out(text.size() / 4 * 3, '\0');
    const int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    if (n < 0) return std::nullopt;
    // EVP_DecodeBlock counts padding as zero bytes, which have to be cut off again. "TWE=" decodes
    // to n = 3 with one '=', leaving the 2 bytes "Ma". Empty text gives an empty string, not
    // nullopt.
    std::size_t padding = 0;
    for (auto it = text.rbegin(); it != text.rend() && *it == '=' && padding < 2; ++it)
        ++padding;
    out.resize(std::size_t(n) - padding);
    return out;
}

// What is wrong with a generateContent body ("" when nothing), and its audio.
std::string check_body(const Ordered& body, std::string& audio) {
    // Ordered keeps keys in the order of the body's text, which a plain json object would sort.
    // The comparison is exact, so a missing or additional key is reported as "keys out of order"
    // too. It has to come before the lookup of contents, which needs the key to exist.
    std::vector<std::string> keys;
    for (auto it = body.begin(); it != body.end(); ++it)
        keys.push_back(it.key());
    const std::vector<std::string> expected{"system_instruction", "contents", "generationConfig",
                                            "safetySettings"};
    if (keys != expected) return "keys out of order";
    const auto& parts = body["contents"][0]["parts"];
    if (!parts.is_array() || parts.size() != 2) return "contents[0].parts is not two parts";
    const auto& inline_data = parts[0]["inline_data"];
    if (!inline_data.is_object() || inline_data.value("mime_type", "") != "audio/wav")
        return "the first part is no audio/wav inline_data";
    if (!inline_data["data"].is_string()) return "no audio data";
    auto decoded = decode_base64(inline_data["data"].get<std::string>());
    if (!decoded) return "the audio is not Base64";
    // Set before the text part is checked, so the audio is in the log even when that last check
    // reports a problem.
    audio = std::move(*decoded);
    if (!parts[1]["text"].is_string()) return "the second part has no text";
    return {};
}

} // namespace

std::string FakeGemini::Seen::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        // std::equal gets no end for the second range, so the lengths must match first.
        if (key.size() != name.size()) continue;
        if (std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
                // std::tolower is undefined for negative values, hence the casts.
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            }))
            return value;
    }
    return {};
}

// Inserts parts as raw JSON text without parsing it, so a test can send a malformed array. The
// token counts agree with each other: 220 + 192 = 412 for the prompt, and 412 + 24 = 436 in total.
std::string FakeGemini::candidate_answer(const std::string& parts) {
    return R"({"candidates":[{"content":{"role":"model","parts":)" + parts +
           R"(},"finishReason":"STOP","index":0}],"usageMetadata":{"promptTokenCount":412,)"
           R"("candidatesTokenCount":24,"totalTokenCount":436,"promptTokensDetails":[)"
           R"({"modality":"TEXT","tokenCount":220},{"modality":"AUDIO","tokenCount":192}]},)"
           R"("modelVersion":"gemini-3.5-flash-lite","responseId":"fake-response"})";
}

// The default part holds JSON inside a JSON string, hence the escaped quotes: a client parses the
// answer, then parses the text again to reach the lines. The routes are registered before the
// server starts.
FakeGemini::FakeGemini()
    : parts_(R"([{"text":"{\"lines\":[{\"text\":\"Hello there\",\"startOffsetMs\":0}],)"
             R"(\"sourceLanguage\":\"en\"}"}])") {
    auto serve = [this](const httplib::Request& req, httplib::Response& res) {
        std::string query;
        // Cut from the raw target, so the query keeps its escapes: "/a?x=%20" logs "x=%20".
        if (auto at = req.target.find('?'); at != std::string::npos)
            query = req.target.substr(at + 1);
        // The copy has the default, case-sensitive order, which is why Seen::header() compares
        // names itself.
        std::multimap<std::string, std::string> headers(req.headers.begin(), req.headers.end());
        int status = 200;
        std::string answer;
        handle(req.method, req.path, query, headers, req.body, status, answer);
        res.status = status;
        res.set_content(answer, kGeminiJson);
    };
    server_.routes().Get(R"(/.*)", serve);
    server_.routes().Post(R"(/.*)", serve);
    server_.start();
}

// Sets closing_ under the lock so that a delayed answer can't miss it between testing the
// condition and going to sleep. The server is stopped here because server_ is declared first and
// so destroyed last, after the lock and the log its handlers use.
FakeGemini::~FakeGemini() {
    {
        std::lock_guard guard(lock_);
        closing_ = true;
    }
    released_.notify_all();
    server_.stop();
}

void FakeGemini::handle(const std::string& method, const std::string& path,
                        const std::string& query,
                        const std::multimap<std::string, std::string>& headers,
                        const std::string& body, int& status, std::string& answer) {
    constexpr std::string_view kModels = "/v1beta/models/";
    constexpr std::string_view kGenerate = ":generateContent";
    Seen seen{method, path, query, headers, body, {}, {}};
    const std::string key = seen.header("x-goog-api-key");
    const bool models = path.starts_with(kModels);
    const bool generate = models && method == "POST" && path.ends_with(kGenerate);
    std::optional<Ordered> parsed;
    if (generate) {
        // With exceptions off, a syntax error comes back as a discarded value. Resetting parsed
        // then leads to the 400 below, while valid JSON of another kind, such as [], stays set and
        // gets the normal answer.
        parsed = Ordered::parse(body, nullptr, false);
        if (parsed->is_discarded()) {
            parsed.reset();
            seen.problem = "the body is not JSON";
        } else if (!parsed->is_object()) {
            seen.problem = "the body is no object";
        } else {
            seen.problem = check_body(*parsed, seen.audio);
        }
    }

    std::unique_lock guard(lock_);
    // Logged before the delay, so a test can see a request that is still waiting for its answer.
    seen_.push_back(seen);
    // The wait gives up lock_, so other requests and the setters go on meanwhile. Keys, forced
    // status and answers are read afterwards, so a change made during the delay counts for this
    // request.
    if (generate && delay_.count() > 0)
        released_.wait_for(guard, delay_, [this] { return closing_; });
    const bool known = std::find(keys_.begin(), keys_.end(), key) != keys_.end();
    // The prefix has 15 characters and the suffix 16, so "/v1beta/models/abc:generateContent" with
    // its 34 leaves 3, "abc". The prefix ends in '/' and the suffix starts with ':', so they can't
    // overlap and the length can't go negative.
    const std::string model =
        models ? path.substr(kModels.size(),
                             path.size() - kModels.size() - (generate ? kGenerate.size() : 0))
               : std::string();
    int code = 200;
    bool invalid_reason = false;
    // The order decides which failure wins. A forced status skips the checks of path, key and
    // body; otherwise a wrong path gives 404 even without a key, and a key is judged before the
    // JSON.
    if (status_) {
        code = *status_;
        invalid_reason = key_invalid_reason_;
    } else if (!models || (method != "GET" && !generate)) {
        code = 404;
    } else if (key.empty()) {
        code = 403;
    } else if (!known) {
        code = 400;
        invalid_reason = true;
    } else if (generate && !parsed) {
        code = 400; // "Invalid JSON payload received."
    }
    status = code;
    if (code < 200 || code > 299)
        answer = error_object(code, invalid_reason);
    else if (!generate)
        answer = model_object(model);
    else
        answer = body_ ? *body_ : candidate_answer(parts_);
}

void FakeGemini::accept(const std::string& key) {
    std::lock_guard guard(lock_);
    keys_.push_back(key);
}

void FakeGemini::force_status(std::optional<int> status, bool key_invalid_reason) {
    std::lock_guard guard(lock_);
    status_ = status;
    key_invalid_reason_ = key_invalid_reason;
}

void FakeGemini::answer_parts(std::string parts) {
    std::lock_guard guard(lock_);
    parts_ = std::move(parts);
}

void FakeGemini::answer_body(std::optional<std::string> body) {
    std::lock_guard guard(lock_);
    body_ = std::move(body);
}

void FakeGemini::delay(std::chrono::milliseconds wait) {
    std::lock_guard guard(lock_);
    delay_ = wait;
}

std::vector<FakeGemini::Seen> FakeGemini::seen() const {
    std::lock_guard guard(lock_);
    return seen_;
}

void FakeGemini::clear_log() {
    std::lock_guard guard(lock_);
    seen_.clear();
}

std::map<std::string, std::string> FakeGemini::endpoints() const {
    return {{"GEMINI", base()}, {"AI_STUDIO", base()}};
}

// The final 1 makes setenv replace a value that is already set. Code under test has to read the
// variables after this call to reach the fake.
void FakeGemini::use_in_environment() const {
    for (const auto& [name, address] : endpoints())
        ::setenv(("VANTREL_ENDPOINT_" + name).c_str(), address.c_str(), 1);
}

} // namespace vt::test
