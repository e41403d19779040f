/*
 * Reads a report from the command's arguments, derives the progress and the desktop's MediaInfo
 * from it, and keeps the newest one behind a lock. Only the meta and the video id can make reading
 * fail; the other fields fall back to defaults. Negative times pass read_report unchanged, and
 * progress_percent and media_info bring them up to zero.
 */
#include "playback/report.h"

#include "dispatch/args.h"
#include "home/artwork.h"
#include "runtime/lenient.h"

#include <algorithm>

namespace vt::playback::play {

tl::expected<PlaybackReport, std::string> read_report(const Json& args) {
    auto meta = dispatch::meta_arg(args, "meta");
    if (!meta) return tl::unexpected(meta.error());
    auto video_id = dispatch::required_text(args, "videoId");
    if (!video_id) return tl::unexpected(video_id.error());
    PlaybackReport report;
    // A preview that can't be read becomes an empty one; the id and name already checked by
    // meta_arg are then set over either.
    report.meta = media::read_meta_preview(meta->value).value_or(media::MetaPreview{});
    report.meta.id = std::move(meta->id);
    report.meta.name = std::move(meta->name);
    report.videoId = std::move(*video_id);
    report.episodeLabel = lenient::value_text(args, "episodeLabel");
    report.positionMs = lenient::arg_i64(args, "positionMs").value_or(0);
    report.durationMs = lenient::arg_i64(args, "durationMs").value_or(0);
    report.playing = lenient::value_bool(args, "playing").value_or(false);
    return report;
}

double progress_percent(std::int64_t positionMs, std::int64_t durationMs) {
    if (durationMs <= 0) return 0;
    // 30000 of 120000 gives 25; a position past the end gives 100 and a negative one 0.
    const double percent =
        static_cast<double>(positionMs) / static_cast<double>(durationMs) * 100.0;
    return std::clamp(percent, 0.0, 100.0);
}

platform::MediaInfo media_info(const PlaybackReport& report) {
    platform::MediaInfo info;
    info.title = report.meta.name;
    if (report.episodeLabel)
        info.subtitle = *report.episodeLabel;
    else if (report.meta.releaseInfo)
        info.subtitle = lenient::value_text(*report.meta.releaseInfo).value_or("");
    info.artwork = home::poster_url(report.meta);
    info.playing = report.playing;
    // The desktop counts in microseconds.
    info.positionUs = std::max<std::int64_t>(0, report.positionMs) * 1000;
    info.lengthUs = std::max<std::int64_t>(0, report.durationMs) * 1000;
    return info;
}

std::optional<PlaybackReport> PlaybackSlot::swap(PlaybackReport report) {
    std::lock_guard guard(lock_);
    std::optional<PlaybackReport> previous = std::move(report_);
    report_ = std::move(report);
    return previous;
}

std::optional<PlaybackReport> PlaybackSlot::take() {
    std::lock_guard guard(lock_);
    std::optional<PlaybackReport> taken = std::move(report_);
    // Moving out of an optional leaves it holding a hollowed report, not empty. Without this reset
    // a second stop would find that report and scrobble again.
    report_.reset();
    return taken;
}

} // namespace vt::playback::play
