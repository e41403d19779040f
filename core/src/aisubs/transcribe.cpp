#include "aisubs/transcribe.h"

#include "aisubs/answer.h"
#include "aisubs/key.h"
#include "aisubs/request_body.h"
#include "remotes/private_file.h"

namespace vt::aisubs {
namespace {

// The chunk's bytes, read and deleted on the blocking pool: only a regular file of the private
// run-time folder, anything else is left alone and gives nothing. Not a coroutine: GCC 12
// destroys the captures of a lambda that is a temporary of a co_await expression twice.
awaitable<std::optional<std::string>> take_chunk(std::string path) {
    return async::run_blocking(
        [path = std::move(path)] { return remotes::take_private_file(path, max_chunk_bytes); });
}

// The generateContent request of one chunk, limited as a whole to the area's answer limit.
http::Request chunk_request(const Services& s, std::string key, std::string_view audio,
                            std::string_view language, const std::vector<std::string>& context) {
    http::Request request =
        keyed_request(s.client, "POST", model_url(":generateContent"), std::move(key));
    request.with_body("application/json", request_text(audio, language, context))
        .total_timeout(s.answer_limit);
    // A connection or a wait for data longer than the limit is no answer within it either.
    request.settings.connect = std::min(request.settings.connect, s.answer_limit);
    request.settings.read = std::min(request.settings.read, s.answer_limit);
    return request;
}

// Answers of a 2xx status: the cues, or the word of what was missing.
Json read_reply(const http::HttpReply& reply) {
    if (!reply.json) return failed("empty");
    auto cues = read_answer(*reply.json);
    if (!cues) return failed(std::move(cues.error()));
    return Json{{"lines", std::move(*cues)}};
}

} // namespace

Json failed(std::string word) {
    return Json{{"lines", Json::array()}, {"error", std::move(word)}};
}

std::string status_word(std::uint16_t status, const std::string& body) {
    if (status == 401 || status == 403) return "key";
    if (status == 429) return "quota";
    if (body.find("API_KEY_INVALID") != std::string::npos) return "key";
    return "Gemini answered " + std::to_string(status);
}

awaitable<Json> transcribe(Services s, std::string path, std::vector<std::string> context,
                           std::string language) {
    auto key = stored_key(*s.prefs);
    // A key that can't go into a header (a hand-edited file) is no key at all.
    if (!key || !fits_header(*key)) co_return failed("key");
    auto audio = co_await take_chunk(std::move(path));
    // A chunk no longer than a WAV header holds no samples: nothing to send.
    if (!audio || audio->size() <= kWavHeaderBytes) co_return failed("no audio");

    auto request = chunk_request(s, std::move(*key), *audio, language_name(language), context);
    audio.reset(); // its Base64 copy is in the request
    auto reply = co_await http::send(std::move(request));
    if (!reply) co_return failed("offline");
    if (reply->status >= 200 && reply->status <= 299) co_return read_reply(*reply);
    co_return failed(status_word(reply->status, reply->text));
}

} // namespace vt::aisubs
