// Fuzz target over what add-ons send as stream text: the input becomes a few streams (as
// name, title, description or file name; a "--" line starts the next field), which are
// parsed, matched against wanted videos made from the same bytes and ranked.
#include "streams/ranking.h"
#include "streams/rows.h"
#include "streams/runtime_text.h"

#include "release_corpus.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace vt;
using namespace vt::streams;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    addons::Stream as_fields = test::stream_from_text(bytes);
    as_fields.url = "https://cdn.example/a";
    addons::Stream as_title;
    as_title.title = std::string(bytes);
    as_title.infoHash = "abc";
    as_title.debrid = media::DebridMark{
        size % 3 == 0 ? std::optional<bool>() : std::optional(size % 2 == 0), "TorBox", "TB"};
    addons::Stream as_file;
    as_file.url = "https://cdn.example/b";
    as_file.behaviorHints =
        Json{{"filename", std::string(bytes)}, {"videoSize", std::string(bytes.substr(0, 24))}};

    for (const auto* s : {&as_fields, &as_title, &as_file}) {
        (void)ranking::parse_stream(*s);
        (void)play::stream_row("0#0", "Fuzz", *s, false, false);
    }
    (void)ranking::words(bytes);
    (void)ranking::episode_pairs(bytes);
    (void)ranking::episode_numbers(bytes);
    (void)ranking::years(bytes);
    (void)ranking::parse_runtime_minutes(bytes);

    media::MetaPreview title;
    title.id = size > 0 && data[0] % 2 ? "kitsu:1" : "tt1";
    title.name = as_fields.name.value_or("");
    title.releaseInfo = Json(std::string(bytes.substr(0, 16)));
    std::vector<ranking::AddonAnswer> answers{{"A", {as_fields, as_title}}, {"B", {as_file}}};
    for (const char* video : {"tt1:1:2", "kitsu:1:7", "tt1"}) {
        auto wanted = ranking::wanted_video(title, video);
        bool anime = ranking::is_anime(&title, video, answers[0].streams);
        play::QualityFilter filter{size % 2 ? 1080 : 2160, size % 5 != 0, size % 7 == 0,
                                   size % 11 == 0};
        (void)ranking::rank_streams(answers, filter, wanted, anime);
        (void)ranking::rank_streams(answers, filter, std::nullopt, false);
    }
    return 0;
}
