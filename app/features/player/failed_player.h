#pragma once
// FailedPlayer: the media player that stands in when libmpv can't start, for every player
// screen. Each open and each read fails with the reason it was made with, and the listener
// hears the failure, so the screen shows its own error instead of a blank picture.

#include "features/player/media_player.h"

namespace vt::player {

class FailedPlayer final : public MediaPlayer {
  public:
    explicit FailedPlayer(QString why) : why_(std::move(why)) {}
    void setListener(Listener* listener) override { listener_ = listener; }
    void setProperty(const QString&, const QString&, Done done) override {
        if (done) done(tl::unexpected(why_));
    }
    void property(const QString&, Got done) override { done(tl::unexpected(why_)); }
    void open(const QString&, const QMap<QString, QString>&, std::optional<qint64>,
              Done done) override {
        done(tl::unexpected(why_));
        if (listener_) listener_->failed(why_);
    }
    void play() override {}
    void pause() override {}
    void toggle() override {}
    void seek(qint64) override {}
    void setVolume(double) override {}
    void selectSubtitle(const SubtitleChoice&) override {}
    QList<Track> tracks() const override { return {}; }
    QObject* surfaceSource() override { return nullptr; }

  private:
    QString why_;
    Listener* listener_ = nullptr;
};

} // namespace vt::player
