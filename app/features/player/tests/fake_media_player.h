#pragma once
// A media player that records what it is asked and lets the test answer: property writes and
// reads complete at once (reads from a table, or, while holdReads, when the test answers them),
// and the test plays the player's streams.

#include "features/player/media_player.h"

#include <QStringList>

namespace vt::player::test {

class FakeMediaPlayer final : public MediaPlayer {
  public:
    struct Opened {
        QString url;
        QMap<QString, QString> headers;
        std::optional<qint64> startMs;
    };

    void setListener(Listener* l) override { listener = l; }
    void setProperty(const QString& name, const QString& value, Done done) override {
        log << name + "=" + value;
        if (done) done({});
    }
    void property(const QString& name, Got done) override {
        reads << name;
        if (holdReads) {
            held.push_back({name, std::move(done)});
            return;
        }
        answer(name, done);
    }
    // Answers the oldest held read from the table.
    void answerHeld() {
        auto [name, done] = std::move(held.front());
        held.erase(held.begin());
        answer(name, done);
    }
    void answer(const QString& name, const Got& done) {
        auto it = values.find(name);
        if (it == values.end())
            done(tl::unexpected(QStringLiteral("property unavailable")));
        else
            done(*it);
    }
    void open(const QString& url, const QMap<QString, QString>& headers,
              std::optional<qint64> startMs, Done done) override {
        log << "open " + url;
        opened.push_back({url, headers, startMs});
        done({});
    }
    void play() override { log << "play"; }
    void pause() override { log << "pause"; }
    void toggle() override { log << "toggle"; }
    void seek(qint64 ms) override { log << "seek " + QString::number(ms); }
    void setVolume(double volume) override {
        lastVolume = volume;
        log << "volume " + QString::number(volume);
    }
    void selectSubtitle(const SubtitleChoice& c) override {
        log << (c.url.isEmpty() ? "sid " + c.id
                                : "sub-add " + c.url + " " + c.lang + " " + c.title);
    }
    QList<Track> tracks() const override { return trackList; }
    QObject* surfaceSource() override { return nullptr; }

    // The streams of a start: a position, the duration, then the position again.
    void playAt(double positionS, double durationS) {
        const auto position = static_cast<qint64>(positionS * 1e6);
        listener->positionChanged(position);
        listener->durationChanged(static_cast<qint64>(durationS * 1e6));
        listener->positionChanged(position);
    }

    Listener* listener = nullptr;
    QStringList log;
    QStringList reads;
    QMap<QString, QString> values;
    bool holdReads = false;
    std::vector<std::pair<QString, Got>> held;
    QList<Track> trackList;
    std::vector<Opened> opened;
    std::optional<double> lastVolume;
};

} // namespace vt::player::test
