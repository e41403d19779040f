// The session's extras: up next, skip segments and chapters, the torrent line, refresh-rate
#include "vantrel_names.h"
// matching and the texts of the views.
#include "features/player/playback_session.h"

#include "features/player/player_overlay.h"
#include "features/streams/player_route.h"
#include "state/records/title.h"

#include <algorithm>

namespace vt::player {

// A best-stream answer that may still be on its way; waiters run once it is in.
struct PlaybackSession::PendingStart {
    // Empty until the answer is in; then() looks at it to run a callback at once or to queue it.
    std::optional<QJsonObject> answer;
    std::vector<std::function<void(const QJsonObject&)>> waiters;
    void then(std::function<void(const QJsonObject&)> fn) {
        if (answer)
            fn(*answer);
        else
            waiters.push_back(std::move(fn));
    }
    void arrive(const QJsonObject& value) {
        // The answer is stored before the waiters run, so a waiter that calls then() again is
        // served at once. The exchange empties the queue first, so the loop walks a list that
        // nothing can add to.
        answer = value;
        for (auto& fn : std::exchange(waiters, {}))
            fn(value);
    }
};

// Up next.

void PlaybackSession::upNextCheck() {
    if (inPip() || upNextOpen_ || upNextCancelled_ || !next_) return;
    // 300'000'000 µs is five minutes: a video of that length or less, or of unknown length, gets
    // no card.
    if (!settingBool("upNext", true) || durationUs_ <= 300'000'000) return;
    const qint64 durationMs = durationUs_ / 1000;
    // The first credits segment sets the moment; without one it is 30 seconds before the end. An
    // episode of 24 minutes (1'440'000 ms) then opens the card from 1'410'000 ms.
    qint64 creditsMs = durationMs - 30'000;
    for (const Segment& s : segments_) {
        if (s.type == QLatin1String("credits")) {
            creditsMs = s.startMs;
            break;
        }
    }
    const qint64 positionMs = positionUs_ / 1000;
    // The very end is left out, since completed() decides what follows there.
    if (positionMs >= creditsMs && positionMs < durationMs) openUpNext();
}

// Reads next_ unchecked, so callers make sure there is one. The callback shares the PendingStart,
// so the answer can come before or after playNext() or cancelUpNext() asks for it.
std::shared_ptr<PlaybackSession::PendingStart> PlaybackSession::askNextStart() {
    auto pending = std::make_shared<PendingStart>();
    BestStreamRequest request{route_->meta.json(),
                              next_->value("id").toString(),
                              route_->runtimeMinutes,
                              bingeGroup_,
                              {},
                              false};
    env_.bestStream(request, [pending](const QJsonObject& answer) { pending->arrive(answer); });
    return pending;
}

void PlaybackSession::openUpNext() {
    if (!next_) return;
    upNextOpen_ = true;
    countdown_ = static_cast<int>(settingInt("upNextSeconds", 10));
    notifyAll();
    // The search starts along with the countdown, so the waiting seconds are already used to find
    // the stream.
    nextStart_ = askNextStart();
    upNextTimer_.start(1000, true, [this] { upNextTick(); });
}

void PlaybackSession::upNextTick() {
    if (!open_ || !upNextOpen_) {
        upNextTimer_.stop();
        return;
    }
    // A pause holds the countdown. From the default of 10 it takes ten ticks with the video
    // playing to reach 0 and start the next episode.
    if (!playing_) return;
    --countdown_;
    notifyAll();
    if (countdown_ < 1) {
        upNextTimer_.stop();
        playNext();
    }
}

void PlaybackSession::cancelUpNext() {
    upNextTimer_.stop();
    upNextOpen_ = false;
    upNextCancelled_ = true;
    notifyAll();
    // The search begun by openUpNext() may have found, or may still find, a torrent stream. The
    // core is then told again to keep only the one playing now; if the answer is already in,
    // then() does this at once.
    auto pending = std::exchange(nextStart_, nullptr);
    if (!pending) return;
    auto alive = alive_;
    pending->then([this, alive](const QJsonObject& answer) {
        if (!*alive || !open_) return;
        if (answer.value("ok").toBool() && answer.value("url").toString().contains("/torrents/"))
            env_.core.send(names::cmd::torrent_keepOnly, {{"url", url_}});
    });
}

void PlaybackSession::playNext() {
    // The countdown, completed() and the views can all call this; startingNext_ lets only the
    // first through while a start is under way.
    if (!next_ || startingNext_) return;
    startingNext_ = true;
    upNextTimer_.stop();
    // The episode is saved as watched to its end, unless it had ended already. ended_ then keeps
    // close() from saving the earlier position over that.
    if (!ended_) save(true);
    ended_ = true;
    // While status_ is set, onError() ignores a failure of the stream that is being left.
    status_ = "Starting " + Video(*next_).label() + QString::fromUtf8("…");
    notifyAll();
    if (player_) player_->pause();
    // Takes up the search of openUpNext() if there was one; a video that ended without the card
    // asks now.
    auto pending = nextStart_ ? nextStart_ : askNextStart();
    auto alive = alive_;
    pending->then([this, alive](const QJsonObject& answer) {
        if (*alive && open_) finishPlayNext(answer);
    });
}

void PlaybackSession::finishPlayNext(const QJsonObject& answer) {
    // This screen is no longer on top, and replacing the top route would take away another one.
    // The state is cleared so that playNext() can be called again and starts a new search.
    if (!onTop()) {
        startingNext_ = false;
        nextStart_.reset();
        status_.reset();
        notifyAll();
        return;
    }
    const Video video(*next_);
    if (answer.value("ok").toBool()) {
        // Set before the replace: when this session closes, it leaves the torrent, the full screen
        // state and the refresh rate to the next one.
        handedOff_ = true;
        auto* next = new PlayerRoute;
        next->meta = route_->meta;
        next->videoId = video.id();
        next->episodeLabel = video.label();
        next->url = answer.value("url").toString();
        next->title = answer.value("title").toString();
        const QJsonObject headers = answer.value("headers").toObject();
        for (auto it = headers.begin(); it != headers.end(); ++it)
            next->headers.insert(it.key(), it.value().toString());
        next->bingeGroup = answer.value("bingeGroup").toString();
        next->cached = answer.value("cached").toBool();
        next->runtimeMinutes = route_->runtimeMinutes;
        // Hands on the state remembered from the start, not the present one, so that a run of
        // episodes ends with the window as it was before the first.
        next->restoreFullscreen = startedFullscreen();
        next->external = QStringLiteral("");
        env_.nav.replace(next);
    } else {
        env_.core.send(names::cmd::torrent_keepOnly, {{"url", ""}});
        env_.nav.replace(
            new StreamsRoute(route_->meta, video.id(), video.label(), {}, route_->runtimeMinutes));
    }
}

// Segments and chapters.

std::optional<Segment> PlaybackSession::activeSegment() const {
    if (settingText("skipIntro", "button") == QLatin1String("off")) return std::nullopt;
    const qint64 positionMs = positionUs_ / 1000;
    // Where segments overlap, the first in list order counts.
    auto it = std::find_if(segments_.begin(), segments_.end(),
                           [positionMs](const Segment& s) { return s.contains(positionMs); });
    if (it == segments_.end()) return std::nullopt;
    // With a next episode and up next switched on, the credits belong to the up next card and get
    // no skip button.
    if (it->type == QLatin1String("credits") && next_ && settingBool("upNext", true))
        return std::nullopt;
    return *it;
}

bool PlaybackSession::skipShowing() const {
    if (error_) return false;
    // An open up next card decides alone, ahead of any segment at this position.
    if (upNextOpen_) return next_.has_value();
    return activeSegment().has_value();
}

void PlaybackSession::autoSkip() {
    if (settingText("skipIntro", "button") != QLatin1String("auto")) return;
    const std::optional<Segment> active = activeSegment();
    if (!active || active->type == QLatin1String("credits") || autoSkipped_.contains(*active))
        return;
    // Noted before the seek, so each segment is skipped by itself only once: a viewer who goes
    // back into it sees it play.
    autoSkipped_.push_back(*active);
    skip(*active);
}

void PlaybackSession::skip(const Segment& segment) {
    if (player_) player_->seek(segment.endMs);
    overlay_->poke();
}

void PlaybackSession::readChapters() {
    if (chaptersRead_ || !player_) return;
    // Marked before the reads begin, and kept even if one fails, so the chapters are asked for
    // once a session.
    chaptersRead_ = true;
    auto alive = alive_;
    player_->property("chapter-list/count", [this, alive](tl::expected<QString, QString> count) {
        if (!*alive || !open_ || !count) return;
        // A count that isn't a number becomes 0 and leads straight to an empty list; a large one
        // is cut to kMaxChapters.
        const int n = std::min(count->toInt(), kMaxChapters);
        readChapter(0, n, std::make_shared<QList<ChapterRead>>());
    });
}

// Reads one chapter a round: its time, its title, then the next index. With a count of 2 the
// rounds are 0 and 1, and at index 2 the gathered list goes to chaptersRead(). The rounds share
// that list through the pointer. A failed read ends the chain, and what was gathered is dropped.
void PlaybackSession::readChapter(int index, int count, std::shared_ptr<QList<ChapterRead>> read) {
    if (!open_ || !player_) return;
    if (index >= count) {
        chaptersRead(*read);
        return;
    }
    const QString base = "chapter-list/" + QString::number(index);
    auto alive = alive_;
    player_->property(base + "/time", [=, this](tl::expected<QString, QString> time) {
        if (!*alive || !open_ || !time || !player_) return;
        player_->property(base + "/title", [=, this](tl::expected<QString, QString> title) {
            if (!*alive || !open_ || !title) return;
            bool number = false;
            const double seconds = time->toDouble(&number);
            // A time that isn't a number drops this chapter alone; the chain goes on.
            if (number) read->push_back({seconds, *title});
            readChapter(index + 1, count, read);
        });
    });
}

void PlaybackSession::chaptersRead(const QList<ChapterRead>& read) {
    // A single chapter makes no list for the views, but chapterSegments() is asked all the same.
    if (read.size() >= 2) chapters_ = chapterList(read);
    for (const Segment& found : chapterSegments(read, durationUs_ / 1000)) {
        // Fills in only the types the list doesn't hold yet. Those added by this loop count too,
        // so a second find of one type is dropped.
        const bool taken = std::any_of(segments_.begin(), segments_.end(),
                                       [&](const Segment& s) { return s.type == found.type; });
        if (!taken) segments_.push_back(found);
    }
    notifyAll();
}

// Torrent statistics and refresh rate.

void PlaybackSession::watchTorrent() {
    // Runs before each open, so a replaced address ends the watch of the old one, and a stream
    // that isn't a torrent leaves the timer stopped.
    torrentTimer_.stop();
    if (!isTorrent()) return;
    torrentTimer_.start(1000, true, [this] {
        if (!open_) return;
        // Under the pause screen the line holds, as the loading indicator does.
        if (overlay_->pauseShown()) return;
        if (!buffering_) {
            // Cleared once when buffering is over; later ticks find nothing to clear and notify
            // nobody.
            if (torrentStatus_) {
                torrentStatus_.reset();
                notifyAll();
            }
            return;
        }
        auto alive = alive_;
        env_.core.call(names::cmd::torrent_stats, {{"url", url_}},
                       [this, alive](tl::expected<QJsonValue, QString> stats) {
                           if (!*alive || !open_ || !stats) return;
                           if (auto line = torrentLine(*stats)) {
                               torrentStatus_ = line;
                               notifyAll();
                           }
                       });
    });
}

void PlaybackSession::matchRefreshRate() {
    if (!settingBool("matchRefreshRate", false) || isPlaceholder() || !player_) return;
    auto alive = alive_;
    // Both reads below end here. A rate of 0 or less means unknown and sends nothing, so the
    // second read can pass 0 for a failure and leave the checks to this.
    auto ask = [this, alive](double fps) {
        if (!*alive || !open_ || fps <= 0) return;
        env_.core.call(names::cmd::display_matchRate, {{"fps", fps}},
                       [](tl::expected<QJsonValue, QString>) {});
    };
    player_->property("container-fps", [this, alive, ask](tl::expected<QString, QString> fps) {
        if (!*alive || !open_) return;
        bool number = false;
        const double rate = fps ? fps->toDouble(&number) : 0;
        if (number && rate > 0) {
            ask(rate);
            return;
        }
        // The container gave no usable rate, so the player's own estimate is tried.
        if (!player_) return;
        player_->property("estimated-vf-fps", [ask](tl::expected<QString, QString> estimated) {
            bool ok = false;
            const double rate = estimated ? estimated->toDouble(&ok) : 0;
            ask(ok ? rate : 0);
        });
    });
}

// The texts of the views.

QString PlaybackSession::titleLine() const {
    QStringList parts;
    if (!route_->meta.name().isEmpty()) parts << route_->meta.name();
    if (!route_->episodeLabel.isEmpty()) parts << route_->episodeLabel;
    return parts.join(QStringLiteral("  ·  "));
}

QString PlaybackSession::streamLine() const {
    QString line = streamTitle_;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

QVariantList PlaybackSession::chapterStarts() const {
    QVariantList out;
    for (const Chapter& c : chapters_)
        out.push_back(c.startMs);
    return out;
}

QVariantList PlaybackSession::segmentMarks() const {
    QVariantList out;
    // Marks all segments, credits included, whatever the skip setting says.
    for (const Segment& s : segments_)
        out.push_back(QVariantMap{{"startMs", s.startMs}, {"endMs", s.endMs}});
    return out;
}

QString PlaybackSession::skipText() const {
    const auto active = activeSegment();
    return active ? skipLabel(active->type) : QString();
}

QVariantMap PlaybackSession::upNextView() const {
    if (!next_) return {};
    const Video video(*next_);
    // Artwork to fall back on beside the episode's thumbnail: the title's backdrop, or its poster
    // when there is none.
    QString fallback = route_->meta.backdropUrl();
    if (fallback.isEmpty()) fallback = route_->meta.poster();
    return {{"label", video.label() + "  ·  " + video.displayTitle()},
            {"thumbnail", video.thumbnail()},
            {"fallback", fallback},
            {"play", playNowText(countdown_, startingNext_)}};
}

} // namespace vt::player
