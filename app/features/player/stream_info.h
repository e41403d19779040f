#pragma once
// StreamInfo: the stream information panel's figures, for both players' overlays. While
// watched, it reads the player's properties one after another, once at the start and then
// every second, and keeps the last complete reading. Each start is a round of its own: the
// answers of an older round are dropped, and a stop keeps the last figures.

#include "bridge/core_link.h"
#include "features/player/media_player.h"

#include <QMap>
#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>

namespace vt::player {

class StreamInfo {
  public:
    // media gives the player to read, or null once there is none; read runs after each
    // complete reading.
    StreamInfo(bridge::InputClock& clock, std::function<MediaPlayer*()> media,
               std::function<void()> read);
    ~StreamInfo();
    StreamInfo(const StreamInfo&) = delete;
    StreamInfo& operator=(const StreamInfo&) = delete;

    void watch(bool on);
    const QMap<QString, QString>& values() const { return values_; }
    // The panel's rows: {label, value, warn, accent}.
    QVariantList rows() const;

  private:
    void readAll();
    void read(int index, std::shared_ptr<QMap<QString, QString>> values, int round);

    bridge::InputClock& clock_;
    std::function<MediaPlayer*()> media_;
    std::function<void()> readDone_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    int timer_ = 0;
    int round_ = 0;
    QMap<QString, QString> values_;
};

} // namespace vt::player
