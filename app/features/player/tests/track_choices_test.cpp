// The track choices on the fake player with virtual time: the menus as they are built and what
// a chosen row does (without QML), the remembered subtitle, night mode, the delays and the
// automatic sync's session side.

#include "features/player/tests/session_rig.h"
#include "vantrel_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vt::player {
namespace {

using test::kMovie;
using test::kSeries;
using test::playing;
using test::Rig;

// An entry's place in this array is the number its menu row carries as addon, and the number
// chooseAddon() takes: 0 is English, 1 is French.
const QJsonArray kAddonSubtitles{
    QJsonObject{
        {"url", "http://x/a.srt"}, {"lang", "eng"}, {"language", "English"}, {"addon", "Subs"}},
    QJsonObject{
        {"url", "http://x/b.srt"}, {"lang", "fre"}, {"language", "French"}, {"addon", "Subs"}}};

const QJsonArray kOneAddonSubtitle{QJsonObject{
    {"url", "http://x/a.srt"}, {"lang", "eng"}, {"language", "English"}, {"addon", "OpenSubs"}}};

// A playing session with two audio tracks, one subtitle track, two add-on subtitles and
// three chapters, at 7:30 of an hour.
void withTracks(Rig& rig, QJsonArray addons = kAddonSubtitles) {
    // Both replies must be set before start(), which already sends these two calls. A test that
    // wants a call left pending sets no reply and answers it later with reply().
    rig.core.replies[vt::names::cmd::skip_segments] = QJsonValue(QJsonArray());
    rig.core.replies[vt::names::cmd::subtitles_list] = QJsonValue(addons);
    rig.start();
    // The fake gives chapter times as text in seconds. At 450 s the playback is past 300 and short
    // of 720, so the chapter at index 1 is the current one.
    rig.player->values = {{"chapter-list/count", "3"},      {"chapter-list/0/time", "0"},
                          {"chapter-list/0/title", "One"},  {"chapter-list/1/time", "300"},
                          {"chapter-list/1/title", "Two"},  {"chapter-list/2/time", "720"},
                          {"chapter-list/2/title", "Three"}};
    rig.player->playAt(450, 3600);
    // The last field marks the track in use, which is what puts the check on a menu row. The
    // subtitle's id is 3 although it is the only subtitle, so rows must carry ids and not
    // positions.
    rig.player->trackList = {{"1", "audio", "eng", "", "ac3", false, {}, true},
                             {"2", "audio", "fre", "", "aac"},
                             {"3", "sub", "eng", "", "srt", false, {}, true}};
    rig.events().tracksChanged(rig.player->trackList);
    rig.events().playingChanged(true);
}

// "kind:label*" for each row, * when checked, and what choosing it needs.
QStringList shape(const QVariantList& rows) {
    QStringList out;
    for (const QVariant& v : rows) {
        const QVariantMap r = v.toMap();
        // A divider has no label, so it comes out as "divider:" with nothing after the colon.
        QString s = r.value("kind").toString() + ":" + r.value("label").toString();
        if (r.value("checked").toBool()) s += "*";
        // Only keys the row really has are written, so an expected string also proves that a row
        // carries no other of these keys: a track has an id and no addon, an add-on subtitle the
        // reverse.
        for (const char* key : {"id", "speed", "index", "addon"})
            if (r.contains(key)) s += QString(" %1=%2").arg(key, r.value(key).toString());
        out << s;
    }
    return out;
}

TEST(TrackChoicesMenus, RowsOfEachMenu) {
    Rig rig;
    withTracks(rig);
    TrackChoices& tracks = rig.session->tracks();
    EXPECT_EQ(shape(tracks.menuRows("audio")),
              (QStringList{"choice:English* id=1", "choice:French id=2"}));
    // "Off" is an ordinary choice with the id "no". It has no check here because track 3 is in
    // use.
    EXPECT_EQ(
        shape(tracks.menuRows("subtitles")),
        (QStringList{"choice:Off id=no", "choice:English* id=3", "divider:", "header:From addons",
                     "choice:English addon=0", "choice:French addon=1"}));
    EXPECT_EQ(shape(tracks.menuRows("chapters")),
              (QStringList{"choice:One index=0", "choice:Two* index=1", "choice:Three index=2"}));
    // The number of rows is compared with kSpeeds itself, so adding a speed does not break this
    // test. Tests that pick a speed by row number do depend on the order.
    const QStringList speeds = shape(tracks.menuRows("speed"));
    EXPECT_EQ(speeds.size(), static_cast<qsizetype>(std::size(kSpeeds)));
    EXPECT_TRUE(speeds.contains("choice:Normal* speed=1"));
    // Chapters are marked with a play triangle, as the place where playback is. The audio menu
    // marks its choice with a check.
    EXPECT_EQ(tracks.menuMark("chapters"), QString::fromUtf8("\u25B6"));
    EXPECT_EQ(tracks.menuMark("audio"), QString::fromUtf8("\u2713"));

    // Without add-on subtitles the subtitle menu has no add-on part.
    Rig bare;
    // An empty list must take away the divider and the header as well as the subtitle rows.
    withTracks(bare, {});
    EXPECT_EQ(shape(bare.session->tracks().menuRows("subtitles")),
              (QStringList{"choice:Off id=no", "choice:English* id=3"}));
}

// Choosing a row closes the menu, makes the choice and keeps the controls up.
TEST(TrackChoicesMenus, ChosenRowsDispatch) {
    // The row counts every entry of the menu, dividers and headers included. In the subtitles menu
    // 0 is Off, 1 the track, 2 the divider, 3 the header, 4 English and 5 French from the add-on.
    struct Case {
        QString slot;
        int row;
        QString logged;
    };
    // Chapter 2 starts at 720 s and the player seeks in milliseconds, hence 720000.
    const Case cases[] = {
        {"audio", 1, "aid=2"},
        {"subtitles", 0, "sid no"},
        {"subtitles", 5, QString::fromUtf8("sub-add http://x/b.srt fre French · Subs")},
        {"chapters", 2, "seek 720000"},
        {"speed", 4, "speed=1.5"},
    };
    // Each case gets its own session, so a log line or a changed check from one case can't satisfy
    // the next.
    for (const Case& c : cases) {
        Rig rig;
        withTracks(rig);
        TrackChoices& tracks = rig.session->tracks();
        // The menu is opened first, as otherwise the check that choosing closes it would pass
        // without choose() doing anything.
        rig.session->overlay().setDialogOpen(true);
        const QVariantList rows = tracks.menuRows(c.slot);
        // Stops the test before rows[c.row] reads past the end of a menu that came out shorter
        // than expected.
        ASSERT_GT(rows.size(), c.row) << c.slot.toStdString();
        tracks.choose(c.slot, rows[c.row].toMap());
        EXPECT_FALSE(rig.session->overlay().dialogOpen()) << c.slot.toStdString();
        // The log also holds what starting the session sent to the player, so the line is looked
        // for anywhere in it.
        EXPECT_TRUE(rig.player->log.contains(c.logged))
            << c.slot.toStdString() << ": " << rig.player->log.join(" | ").toStdString();
        EXPECT_TRUE(rig.session->overlay().controlsVisible());
    }
}

TEST(TrackChoicesMenus, TheChoiceShowsInTheNextRows) {
    Rig rig;
    withTracks(rig);
    TrackChoices& tracks = rig.session->tracks();
    // Row 4 is the add-on's English, below the divider and the header. The track of the same name
    // in row 1 must lose its check even though the fake's track list still marks it as in use.
    tracks.choose("subtitles", tracks.menuRows("subtitles")[4].toMap());
    EXPECT_EQ(
        shape(tracks.menuRows("subtitles")),
        (QStringList{"choice:Off id=no", "choice:English id=3", "divider:", "header:From addons",
                     "choice:English* addon=0", "choice:French addon=1"}));
    // What is remembered is the language code from the add-on's entry, not the label "English"
    // shown in the menu.
    EXPECT_EQ(rig.sent(vt::names::cmd::subtitles_setChoice).back().value("language").toString(),
              "eng");
    tracks.choose("speed", tracks.menuRows("speed")[4].toMap());
    EXPECT_EQ(tracks.playbackRate(), 1.5);
    EXPECT_TRUE(
        shape(tracks.menuRows("speed")).contains(QString::fromUtf8("choice:1.5×* speed=1.5")));
}

TEST(TrackChoicesMenus, ChoicesFromTheTracks) {
    Rig rig;
    rig.core.replies[vt::names::cmd::skip_segments] = QJsonValue(QJsonArray());
    rig.core.replies[vt::names::cmd::subtitles_list] = QJsonValue(kOneAddonSubtitle);
    playing(rig, 450, 3600);
    // Audio and subtitle ids are counted apart, so both kinds have a "1" here. The second audio
    // track has neither language nor title, and the entry with the id "auto" must not become a
    // menu row.
    rig.player->trackList = {{"1", "audio", "eng", "Commentary", "ac3", false, {}, true},
                             {"2", "audio", "", "", "aac"},
                             {"1", "sub", "eng", "", "srt", false, {}, true},
                             {"auto", "sub"}};
    rig.events().tracksChanged(rig.player->trackList);
    auto labels = [](const QVariantList& list) {
        QStringList out;
        for (const QVariant& v : list)
            out << v.toMap().value("label").toString() +
                       (v.toMap().value("checked").toBool() ? "*" : "");
        return out;
    };
    // A title goes before the language. With neither, the label falls back to "Track" and a
    // number.
    EXPECT_EQ(labels(rig.session->tracks().audioChoices()),
              (QStringList{QString::fromUtf8("Commentary · English*"), "Track 2"}));
    EXPECT_EQ(labels(rig.session->tracks().subtitleChoices()), (QStringList{"Off", "English*"}));
    EXPECT_EQ(labels(rig.session->tracks().addonChoices()), QStringList{"English"});
    // An add-on subtitle in use takes the check from the tracks.
    rig.session->tracks().chooseAddon(0);
    EXPECT_EQ(labels(rig.session->tracks().subtitleChoices()), (QStringList{"Off", "English"}));
    EXPECT_EQ(labels(rig.session->tracks().addonChoices()), QStringList{"English*"});
    rig.session->tracks().chooseSubtitle("no");
    // Turning subtitles off is remembered too, as an empty language.
    EXPECT_EQ(rig.sent(vt::names::cmd::subtitles_setChoice).back().value("language").toString(),
              "");
    EXPECT_EQ(rig.player->log.last(), "sid no");
    // Index 2 of the speeds is the normal rate, shown as a word. Other rates are shown as a number
    // with a multiplication sign.
    EXPECT_EQ(labels(rig.session->tracks().speedChoices()).at(2), "Normal*");
    rig.session->tracks().setRate(1.25);
    EXPECT_EQ(rig.session->tracks().speedButton(), QString::fromUtf8("1.25×"));
}

TEST(TrackChoicesMenus, ChapterMarkFollowsThePosition) {
    Rig rig;
    rig.start();
    rig.player->values = {{"chapter-list/count", "3"},      {"chapter-list/0/time", "0"},
                          {"chapter-list/0/title", "One"},  {"chapter-list/1/time", "300"},
                          {"chapter-list/1/title", "Two"},  {"chapter-list/2/time", "720"},
                          {"chapter-list/2/title", "Three"}};
    rig.player->playAt(450, 3600);
    EXPECT_EQ(rig.session->tracks().chapterIndex(), 1);
    const QVariantMap second = rig.session->tracks().chapterChoices().at(1).toMap();
    // The detail is the chapter's start as minutes and seconds: 300 s gives 5:00.
    EXPECT_EQ(second.value("detail").toString(), "5:00");
    EXPECT_TRUE(second.value("checked").toBool());
    rig.session->tracks().chooseChapter(2);
    EXPECT_EQ(rig.player->log.last(), "seek 720000");
}

TEST(TrackChoicesSubtitles, RememberedLanguageMatchesTrackThenAddon) {
    Rig rig;
    rig.start();
    // The remembered "it" must match the three-letter code "ita" of track 2. The word "italian" on
    // track 1 is no language code and must not match, though it comes first and begins with the
    // same letters.
    rig.player->trackList = {{"1", "sub", "italian"}, {"2", "sub", "ita"}};
    rig.reply(vt::names::cmd::skip_segments, QJsonValue(QJsonArray()));
    rig.reply(vt::names::cmd::subtitles_list, QJsonValue(QJsonArray{}));
    // The remembered choice is asked for only once playback has a duration and tracks, so its
    // reply can't be given before this line.
    rig.player->playAt(0, 1000);
    rig.reply(vt::names::cmd::subtitles_choice, QJsonValue("it"));
    EXPECT_TRUE(rig.player->log.contains("sid 2"));
    // Once per screen.
    rig.events().tracksChanged(rig.player->trackList);
    EXPECT_EQ(rig.core.callsOf(vt::names::cmd::subtitles_choice), 1);

    Rig addon;
    addon.start();
    // The only track has no usable code, so the search goes on to the add-on subtitles and passes
    // over the English one.
    addon.player->trackList = {{"1", "sub", "italian"}};
    addon.reply(vt::names::cmd::skip_segments, QJsonValue(QJsonArray()));
    addon.reply(vt::names::cmd::subtitles_list,
                QJsonValue(QJsonArray{QJsonObject{{"url", "http://s/en.srt"}, {"lang", "eng"}},
                                      QJsonObject{{"url", "http://s/it.srt"},
                                                  {"lang", "ita"},
                                                  {"language", "Italian"},
                                                  {"addon", "OpenSubtitles"}}}));
    addon.player->playAt(0, 1000);
    addon.reply(vt::names::cmd::subtitles_choice, QJsonValue("it"));
    EXPECT_TRUE(addon.player->log.contains(
        QString::fromUtf8("sub-add http://s/it.srt ita Italian · OpenSubtitles")));
    // Adding a subtitle also sets its speed to 1.
    EXPECT_TRUE(addon.player->log.contains("sub-speed=1"));
    // Applying the remembered language is not a new choice by the viewer, so it must not be stored
    // again.
    EXPECT_TRUE(addon.sent(vt::names::cmd::subtitles_setChoice).empty());

    // mpv reported the duration before the track list: the choice waits for the tracks.
    Rig late;
    late.start();
    late.reply(vt::names::cmd::skip_segments, QJsonValue(QJsonArray()));
    late.reply(vt::names::cmd::subtitles_list, QJsonValue(QJsonArray{}));
    late.player->playAt(0, 1000);
    // With an empty track list the question itself is held back, not just the matching of its
    // answer.
    EXPECT_EQ(late.core.callsOf(vt::names::cmd::subtitles_choice), 0);
    late.player->trackList = {{"1", "video", ""}, {"2", "sub", "ita"}};
    late.events().tracksChanged(late.player->trackList);
    late.reply(vt::names::cmd::subtitles_choice, QJsonValue("it"));
    EXPECT_TRUE(late.player->log.contains("sid 2"));
}

TEST(TrackChoicesAudio, NightModeLiftsAcThreeUnseen) {
    Rig rig;
    rig.host.settings = {{"nightMode", true}};
    rig.start();
    EXPECT_TRUE(rig.player->log.contains("ad-lavc-ac3drc=1"));
    // The codec name arrives in capitals and is compared in lower case, so night mode must
    // recognise it either way.
    rig.player->values["audio-codec-name"] = "EAC3";
    rig.player->playAt(0, 1000);
    EXPECT_EQ(rig.session->tracks().audioCodec(), "eac3");
    // Night mode raises the volume sent to the player for this codec, while the viewer's own
    // setting stays at 100.
    EXPECT_DOUBLE_EQ(*rig.player->lastVolume, 116.59);
    // The player reports the raised volume back. It has to be turned into 100 again, or the lift
    // would show up as the viewer's volume.
    rig.events().volumeChanged(116.59);
    EXPECT_DOUBLE_EQ(rig.session->tracks().volume(), 100);

    // Turned off during playback: volume follows, compression off, the audio track restarts.
    rig.player->values["aid"] = "2";
    rig.host.settings = {{"nightMode", false}};
    rig.session->settingsChanged();
    EXPECT_DOUBLE_EQ(*rig.player->lastVolume, 100);
    // The order matters: the compression is set first, then the audio track is switched off and
    // back to the "2" read from the player, so the track starts again with the new setting.
    const QStringList tail = rig.player->log.mid(rig.player->log.size() - 3);
    EXPECT_EQ(tail, (QStringList{"ad-lavc-ac3drc=0", "aid=no", "aid=2"}));

    rig.session->tracks().setSubDelay(0.25);
    // Delays are kept in tenths of a second, and a half rounds up: 0.25 becomes 0.3.
    EXPECT_DOUBLE_EQ(rig.session->tracks().subDelay(), 0.3);
    EXPECT_EQ(rig.player->log.back(), "sub-delay=0.3");
}

TEST(TrackChoicesDelays, DelaysRoundAndReadBack) {
    Rig rig;
    playing(rig);
    rig.session->tracks().setSubDelay(0.25);
    EXPECT_EQ(rig.session->overlay().timingText(rig.session->tracks().subDelay()), "+0.3 s");
    EXPECT_TRUE(rig.player->log.contains("sub-delay=0.3"));
    rig.session->tracks().setAudioDelay(-0.1);
    // A negative delay is written with the true minus sign U+2212, not a hyphen, so the text is
    // compared by that character.
    EXPECT_EQ(rig.session->overlay().timingText(rig.session->tracks().audioDelay()),
              QString::fromUtf8("\u22120.1 s"));
    EXPECT_TRUE(rig.session->overlay().controlState().delayed); // the timing button's dot
}

// A decoder that "decodes" by writing the bytes it is told into the pcm file on open.
class FakeDecoder final : public MediaPlayer {
  public:
    // The tests count 32000 bytes as one second of audio, so 31 * 32000 stands for 31 s.
    explicit FakeDecoder(qint64 bytes) : bytes_(bytes) {}
    void setListener(Listener* l) override { listener_ = l; }
    // Only the output file's name is kept, and it must be set before open(), which writes there.
    // Every other property is accepted and dropped, and done is called at once.
    void setProperty(const QString& name, const QString& value, Done done) override {
        if (name == "ao-pcm-file") file_ = value;
        if (done) done({});
    }
    void property(const QString&, Got done) override { done(tl::unexpected(QString("no"))); }
    void open(const QString&, const QMap<QString, QString>&, std::optional<qint64>,
              Done done) override {
        QFile f(file_);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(bytes_, '\0'));
        // The file is closed before the callbacks run, so whoever reads it from there finds all
        // its bytes.
        f.close();
        done({});
        // Completion is reported after done and as the last step, within the same call to open().
        if (listener_) listener_->completed();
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
    qint64 bytes_;
    QString file_;
    Listener* listener_ = nullptr;
};

TEST(TrackChoicesSync, NotesAndTheResult) {
    QTemporaryDir runtime;
    // Puts the sync's audio files under a directory of this test, which also lets the path be
    // checked below.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    Rig rig;
    rig.decoder = [] { return std::make_unique<FakeDecoder>(31 * 32000); };
    rig.core.replies[vt::names::cmd::skip_segments] = QJsonValue(QJsonArray());
    rig.core.replies[vt::names::cmd::subtitles_list] = QJsonValue(kOneAddonSubtitle);
    playing(rig, 0, 3600);
    // With no add-on subtitle chosen, the sync only leaves a note and starts nothing.
    rig.session->tracks().autoSync();
    EXPECT_EQ(rig.session->overlay().note(),
              "Automatic sync works on subtitles from addons. Pick some first.");
    rig.session->tracks().chooseAddon(0);
    rig.session->tracks().autoSync();
    EXPECT_EQ(rig.session->overlay().note(), QString::fromUtf8("Syncing subtitles to the speech…"));
    EXPECT_TRUE(rig.session->tracks().syncing());
    // Advancing by zero runs the work already due. Until then the session still shows that it is
    // syncing.
    rig.clock.advanceMs(0);
    ASSERT_EQ(rig.core.callsOf(vt::names::cmd::subsync_align), 1);
    const QJsonArray stretches = rig.core.calls.back().args.value("stretches").toArray();
    // An hour is sampled at three places: 30 s in, 210 s before the end (3390), and halfway
    // between those two (1710).
    ASSERT_EQ(stretches.size(), 3);
    EXPECT_EQ(stretches[0].toObject().value("start").toDouble(), 30);
    EXPECT_EQ(stretches[1].toObject().value("start").toDouble(), 1710);
    EXPECT_EQ(stretches[2].toObject().value("start").toDouble(), 3390);
    const QString path = stretches[0].toObject().value("path").toString();
    EXPECT_TRUE(path.startsWith(runtime.path() + "/vantrel/vantrel-subsync-"));
    // The file holds the video's sound, so neither the group nor other users may read it.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    // The core's 1.26 is rounded like a delay set by hand, so the note and the stored value agree
    // on 1.3. A positive delay reads as "later".
    rig.reply(vt::names::cmd::subsync_align,
              QJsonValue(QJsonObject{{"delay", 1.26}, {"speed", 1}}));
    EXPECT_EQ(rig.session->overlay().note(), "Subtitles synced: later by 1.3 s.");
    EXPECT_DOUBLE_EQ(rig.session->tracks().subDelay(), 1.3);
    EXPECT_FALSE(rig.session->tracks().syncing());
    // The directory is removed when the test ends, so the variable must not go on pointing to it
    // for later tests.
    qunsetenv("XDG_RUNTIME_DIR");
}

// A session playing from the start of a video durationS long, the subtitles listed, whose sync
// decoder reads audioS of audio: the first subtitle chosen and its automatic sync asked for.
void syncFirst(Rig& rig, const QJsonArray& subtitles, int audioS, double durationS) {
    // The length is captured by value because the session calls this after syncFirst() has
    // returned.
    rig.decoder = [audioS] { return std::make_unique<FakeDecoder>(audioS * 32000); };
    rig.core.replies[vt::names::cmd::subtitles_list] = QJsonValue(subtitles);
    rig.core.replies[vt::names::cmd::skip_segments] = QJsonValue(QJsonArray());
    playing(rig, 0, durationS);
    rig.session->tracks().chooseAddon(0);
    // The decoding is still waiting when this returns. Callers move the clock by 0 to let it run.
    rig.session->tracks().autoSync();
}

TEST(TrackChoicesSync, FailuresAndADroppedResult) {
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    const QJsonArray subtitles{
        QJsonObject{{"url", "http://x/a.srt"}, {"language", "English"}, {"addon", "A"}},
        QJsonObject{{"url", "http://x/b.srt"}, {"language", "English"}, {"addon", "B"}}};
    {
        // Too short.
        Rig rig;
        // There would be audio enough here; the 420 s length alone stops the sync, at once and
        // without the clock moving.
        syncFirst(rig, subtitles, 31, 7 * 60);
        EXPECT_EQ(rig.session->overlay().note(), "This video is too short to sync automatically.");
        EXPECT_FALSE(rig.session->tracks().syncing());
    }
    {
        // Under 30 s of audio: left out, the file deleted, the sync fails.
        Rig rig;
        // At 540 s the video is long enough, so the sync gets as far as decoding and fails only
        // because each stretch yields 10 s.
        syncFirst(rig, subtitles, 10, 9 * 60);
        rig.clock.advanceMs(0);
        EXPECT_EQ(rig.session->overlay().note(), "Couldn't read the video's audio to sync with.");
        EXPECT_TRUE(QDir(runtime.path() + "/vantrel").entryList(QDir::Files).isEmpty());
    }
    {
        // The core's refusal as it comes; then another subtitle picked meanwhile drops a result.
        Rig rig;
        syncFirst(rig, subtitles, 31, 3600);
        rig.clock.advanceMs(0);
        rig.reply(vt::names::cmd::subsync_align,
                  tl::unexpected(QString("unknown method subsync.align")));
        EXPECT_EQ(rig.session->overlay().note(), "unknown method subsync.align");
        // A failed sync leaves the session ready for another one with the same subtitle.
        rig.session->tracks().autoSync();
        rig.clock.advanceMs(0);
        // The call to the core stays pending after the change of subtitle. Its answer was worked
        // out for the first one, so the 2.0 must not be applied to the second, and the syncing
        // state has to end all the same.
        rig.session->tracks().chooseAddon(1);
        rig.reply(vt::names::cmd::subsync_align,
                  QJsonValue(QJsonObject{{"delay", 2.0}, {"speed", 1}}));
        EXPECT_DOUBLE_EQ(rig.session->tracks().subDelay(), 0);
        EXPECT_FALSE(rig.session->tracks().syncing());
    }
    qunsetenv("XDG_RUNTIME_DIR");
}

} // namespace
} // namespace vt::player
