#include "subtitles/align.h"

#include "runtime/lenient.h"
#include "runtime/log.h"
#include "subtitles/cues.h"
#include "subtitles/timing.h"

#include <exception>

namespace vt::subsync {

std::vector<AudioStretch> read_stretches(const Json& value) {
    std::vector<AudioStretch> out;
    if (!value.is_array()) return out;
    for (const auto& element : value) {
        const Json* start = lenient::member(element, "start");
        const Json* path = lenient::member(element, "path");
        if (start && start->is_number() && path && path->is_string())
            out.push_back({start->get<double>(), path->get<std::string>()});
    }
    return out;
}

tl::expected<Json, std::string> run_alignment(const std::string& text,
                                              const std::vector<AudioStretch>& stretches) {
    const auto cues = read_cue_times(text);
    std::vector<StretchProfile> profiles;
    for (const auto& stretch : stretches)
        if (auto profile = load_audio_samples(stretch)) profiles.push_back(std::move(*profile));
    if (profiles.empty()) return tl::unexpected(std::string(unreadable_audio));
    return find_timing(cues, profiles);
}

namespace {

// The job on the blocking pool. Not a coroutine: GCC 12 destroys the captures of a lambda that is
// a temporary of a co_await expression twice.
awaitable<tl::expected<Json, std::string>> alignment_job(std::string text,
                                                         std::vector<AudioStretch> stretches) {
    return async::run_blocking([text = std::move(text), stretches = std::move(stretches)] {
        return run_alignment(text, stretches);
    });
}

} // namespace

awaitable<tl::expected<Json, std::string>> align_command(http::Client client, std::string url,
                                                         Json args) {
    auto reply = co_await http::send(client.get(std::move(url)));
    if (!reply) co_return tl::unexpected("Couldn't get the subtitles: " + reply.error().what());
    if (reply->status < 200 || reply->status > 299)
        co_return tl::unexpected("Couldn't get the subtitles (" + std::to_string(reply->status) +
                                 ")");
    // Read only now: when the download fails no stretch is touched.
    const Json* listed = lenient::member(args, "stretches");
    auto stretches = read_stretches(listed ? *listed : Json());
    tl::expected<Json, std::string> result = tl::unexpected(std::string(internal_fault));
    try {
        result = co_await alignment_job(subtitle_text(reply->text), std::move(stretches));
    } catch (const std::exception& e) {
        // A fault of the job (out of memory, a broken invariant) is the one plain sentence.
        log::line("subsync", std::string("the alignment failed: ") + e.what());
    }
    co_return result;
}

} // namespace vt::subsync
