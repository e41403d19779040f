#include "features/livetv/player/live_addresses.h"

#include "features/livetv/player/live_session.h"
#include "features/player/redact.h"

#include <QPointer>

namespace vt::livetv {

void LiveAddresses::start(TuneAddresses addresses) {
    addresses_ = std::move(addresses);
    index_ = 0;
    open();
}

void LiveAddresses::open() {
    if (!s_.isOpen()) return;
    if (index_ >= addresses_.urls.size()) {
        // No address at all, or none left: the tune ends with its error at once.
        s_.endTune(s_.tuneSeq(), s_.catchup() ? kProgrammeNotPlaying : kChannelNotPlaying);
        return;
    }
    if (!playableAddress(addresses_.urls[index_])) {
        next(QStringLiteral("not a stream address"));
        return;
    }
    configure(s_.tuneSeq(), index_);
}

void LiveAddresses::failed(const QString& why) {
    next(why);
}

void LiveAddresses::next(const QString& why) {
    if (index_ < addresses_.urls.size())
        qWarning("live: %s didn't start: %s",
                 qPrintable(player::redactSecrets(addresses_.urls[index_])),
                 qPrintable(player::redactSecrets(why)));
    ++index_;
    open();
}

void LiveAddresses::configure(int tune, int index) {
    if (!s_.isOpen() || s_.tuneSeq() != tune || index_ != index) return;
    player::MediaPlayer& player = *s_.mediaPlayer();
    // Set again before every address. mpv runs one client's requests in the order they came,
    // so each property holds before the next and before the open without a round trip each
    // through the interface's event loop (a zap would wait for three drawn frames).
    static const std::pair<const char*, const char*> kEveryAddress[] = {
        {"cache", "yes"}, {"demuxer-readahead-secs", "30"}, {"sub-create-cc-track", "yes"}};
    for (const auto& [name, value] : kEveryAddress)
        player.setProperty(name, value, nullptr);
    QPointer<LiveSession> session(&s_);
    player.open(addresses_.urls[index], addresses_.headers, std::nullopt,
                [session, tune](tl::expected<void, QString>) {
                    if (session && session->isOpen()) session->endTune(tune);
                });
}

} // namespace vt::livetv
