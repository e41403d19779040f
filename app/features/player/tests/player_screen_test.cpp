// The player's face on real libmpv under an X server with Mesa's software OpenGL: ffmpeg-made
// media (chapters at 0:00, 5:00 and 12:00, a "Commentary" and an untitled audio track, E-AC-3
// 5.1 at 48 kHz, espeak-ng speech), served from 127.0.0.1. The screen's layers
// are drawn and written as PNGs under build/test-screens/; keys go to the screen's focus item;
// the wake lock talks to a fake ScreenSaver on a private session bus.

#include "bridge/qt_links.h"
#include "features/player/mpv_player.h"
#include "features/player/playback_session.h"
#include "features/player/player_overlay.h"
#include "features/player/subtitle_sync.h"
#include "features/player/tests/fake_player_host.h"
#include "features/player/tests/libmpv_rig.h"
#include "features/player/tests/media_server.h"
#include "features/player/track_choices.h"
#include "features/player/wake_lock.h"
#include "features/streams/player_route.h"
#include "shell/shell.h"
#include "testing/gl_driver.h"
#include "testing/input_fakes.h"
#include "testing/quick_items.h"
#include "testing/quick_setup.h"
#include "testing/tree_path_qt.h"
#include "vantrel_names.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <clocale>
#include <gtest/gtest.h>
#include <httplib.h>
#include <thread>

namespace vt::player {
namespace {

using Answer = std::function<void(const QJsonObject&)>;

bool run(const QString& command) {
    return std::system(command.toLocal8Bit().constData()) == 0;
}

// The media of these tests, made once.
struct Media {
    QTemporaryDir dir;
    bool made = false;
    QString path(const QString& name) const { return dir.filePath(name); }

    bool ffmpeg(const QString& args) {
        return run("ffmpeg -hide_banner -loglevel error -y " + args);
    }
    bool make() {
        QFile chapters(path("chapters.txt"));
        chapters.open(QIODevice::WriteOnly);
        chapters.write(";FFMETADATA1\n"
                       "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=300000\ntitle=Arrival\n"
                       "[CHAPTER]\nTIMEBASE=1/1000\nSTART=300000\nEND=720000\ntitle=The long "
                       "middle part of the story\n"
                       "[CHAPTER]\nTIMEBASE=1/1000\nSTART=720000\nEND=780000\ntitle=Farewell\n");
        chapters.close();
        // A film that opens on a minute-long "Intro" chapter: its skip button shows meanwhile.
        QFile intro(path("intro.txt"));
        intro.open(QIODevice::WriteOnly);
        intro.write(";FFMETADATA1\n"
                    "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=60000\ntitle=Intro\n"
                    "[CHAPTER]\nTIMEBASE=1/1000\nSTART=60000\nEND=120000\ntitle=Story\n");
        intro.close();
        if (!ffmpeg(QString("-f lavfi -i testsrc=size=320x180:rate=1:duration=120 "
                            "-f lavfi -i sine=f=440:d=120:sample_rate=48000 -i '%1' "
                            "-map 0:v -map 1:a -map_chapters 2 -c:v libx264 -preset ultrafast "
                            "-c:a aac '%2'")
                        .arg(path("intro.txt"), path("intro.mkv"))))
            return false;
        const QString speech = path("speech.wav");
        return ffmpeg(QString("-f lavfi -i testsrc=size=320x180:rate=1:duration=780 "
                              "-f lavfi -i sine=f=440:d=780:sample_rate=48000 "
                              "-f lavfi -i sine=f=330:d=780 -i '%1' "
                              "-map 0:v -map 1:a -map 2:a -map_chapters 3 "
                              "-c:v libx264 -preset ultrafast -c:a:0 eac3 -ac:a:0 6 "
                              "-c:a:1 aac -metadata:s:a:0 language=eng "
                              "-metadata:s:a:0 title=Commentary '%2'")
                          .arg(path("chapters.txt"), path("episode.mkv"))) &&
               run(QString("espeak-ng -w '%1' 'The quick brown fox jumps over the lazy dog. "
                           "Subtitles should line up with the speech of this short clip.'")
                       .arg(speech)) &&
               ffmpeg(QString("-f lavfi -i testsrc=size=160x90:rate=1:duration=50 "
                              "-stream_loop -1 -i '%1' -map 0:v -map 1:a -t 50 "
                              "-c:v libx264 -preset ultrafast -c:a aac '%2'")
                          .arg(speech, path("speech.mkv")));
    }
};

Media& media() {
    static Media m;
    if (!m.made) m.made = m.make();
    return m;
}

using test::MediaServer;
using test::waitFor;

void shoot(QQuickWindow& window, const QString& name) {
    QDir().mkpath(vt::testing::treePath(VT_BINARY_DIR "/test-screens"));
    QTest::qWait(350); // fades
    EXPECT_TRUE(window.grabWindow().save(vt::testing::treePath(VT_BINARY_DIR "/test-screens/") +
                                         name + ".png"));
}

struct ScreenRig {
    vt::input::test::FakeCore core;
    vt::bridge::QtClock clock{[] { return static_cast<QQuickWindow*>(nullptr); }};
    test::FakeHost host;
    PlayerRoute route;
    std::unique_ptr<PlaybackSession> session;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> item;
    std::function<QJsonObject()> best = [] { return QJsonObject{{"ok", false}}; };

    ScreenRig(const QString& url, const QJsonObject& meta, const QString& videoId) {
        route.meta = MetaPreview(meta);
        route.videoId = videoId;
        route.url = url;
        route.title = "Episode.1080p.WEB\n<b>EAC3</b> 5.1";
        core.replies[vt::names::cmd::skip_segments] = QJsonValue(QJsonArray());
        core.replies[vt::names::cmd::subtitles_list] = QJsonValue(QJsonArray());
        core.replies[vt::names::cmd::subtitles_choice] = QJsonValue("");
    }
    PlaybackSession& start() {
        PlayerEnv env{
            host.env(core, clock),
            [this](const BestStreamRequest&, Answer done) {
                done(best());
                return StopStart();
            },
            []() -> std::unique_ptr<MediaPlayer> { return std::move(*MpvPlayer::create()); },
            []() -> std::unique_ptr<MediaPlayer> { return std::move(*MpvPlayer::create()); }};
        session = std::make_unique<PlaybackSession>(std::move(env), &route);
        session->start();
        item = test::showPlayerScreen(
            engine, window, vt::testing::treePath(VT_DATA_DIR),
            {{"session", QVariant::fromValue(static_cast<QObject*>(session.get()))},
             {"route", QVariant::fromValue(static_cast<QObject*>(&route))}},
            {1280, 720});
        window.requestActivate();
        return *session;
    }
    QObject* find(const char* name) const { return item->findChild<QObject*>(name); }
    // A key press and release at the screen's own focus item, through its QML key handler.
    void key(Qt::Key key) {
        item->forceActiveFocus();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(
            window.activeFocusItem() ? window.activeFocusItem() : item.get(), &press);
        QCoreApplication::sendEvent(
            window.activeFocusItem() ? window.activeFocusItem() : item.get(), &release);
    }
    bool shown(const char* name) const {
        QObject* o = find(name);
        return o && o->property("visible").toBool();
    }
    ~ScreenRig() {
        item.reset();
        if (session) session->close();
        QTest::qWait(100);
    }
};

QString row(const QVariantList& rows, const QString& label) {
    for (const QVariant& r : rows)
        if (r.toMap().value("label") == label) return r.toMap().value("value").toString();
    return "missing";
}

const QJsonObject kShow{{"id", "tt5"},
                        {"type", "series"},
                        {"name", "Harbour Lights"},
                        {"description", "A lighthouse keeper's family."}};

// The key tests' start: the rig's episode (no next one) playing, its window active.
bool playsInAnActiveWindow(ScreenRig& rig) {
    rig.core.replies[vt::names::cmd::episodes_next] = QJsonValue(QJsonValue::Null);
    PlaybackSession& session = rig.start();
    return waitFor([&] { return session.positionMs() > 0; }) &&
           waitFor([&] { return rig.window.isActive(); });
}

// A key at the window, then a wait (a second unless told) for the overlay's selection to move
// on from where it was; true when it moved.
bool selectionMoves(ScreenRig& rig, Qt::Key key, int ms = 1000) {
    const PlayerOverlay& overlay = rig.session->overlay();
    const QString before = overlay.slot();
    QTest::keyClick(&rig.window, key);
    return waitFor([&] { return overlay.slot() != before; }, ms);
}

// The selection walked by the arrows to slot, as a viewer would: Down from the back and seek
// rows, Right along the others; at most steps keys.
void walkTo(ScreenRig& rig, const QString& slot, int steps) {
    const PlayerOverlay& overlay = rig.session->overlay();
    for (int i = 0; i < steps && overlay.slot() != slot; ++i) {
        const QString at = overlay.slot();
        selectionMoves(rig, at == "back" || at == "seek" ? Qt::Key_Down : Qt::Key_Right);
    }
}

TEST(PlayerScreen, OverlayMenusAndPanelOnTheEpisode) {
    MediaServer server(media().dir.path());
    ScreenRig rig(server.url("episode.mkv"), kShow, "tt5:1:1");
    rig.route.episodeLabel = "S1 E1";
    rig.core.replies[vt::names::cmd::episodes_next] = QJsonValue(QJsonValue::Null);
    rig.host.settings = {{"streamInfo", true}};
    PlaybackSession& session = rig.start();
    ASSERT_TRUE(
        waitFor([&] { return session.positionMs() > 0 && session.chapters().size() == 3; }));
    ASSERT_TRUE(waitFor([&] { return session.tracks().audioChoices().size() == 2; }));
    QStringList audio;
    for (const QVariant& c : session.tracks().audioChoices())
        audio << c.toMap().value("label").toString();
    EXPECT_EQ(audio, (QStringList{QString::fromUtf8("Commentary · English"), "Track 2"}));
    EXPECT_TRUE(session.overlay().rows().last().contains("chapters"));

    // The panel reads the E-AC-3 track.
    ASSERT_TRUE(
        waitFor([&] { return row(session.overlay().infoRowList(), "Audio").startsWith("EAC3"); }));
    EXPECT_EQ(row(session.overlay().infoRowList(), "Audio"),
              QString::fromUtf8("EAC3  ·  5.1  ·  48.0 kHz  ·  ENG"));
    EXPECT_EQ(row(session.overlay().infoRowList(), "Picture"),
              QString::fromUtf8("180p  ·  320×180"));
    EXPECT_TRUE(rig.shown("infoPanel"));
    session.overlay().poke();
    shoot(rig.window, "player-overlay-info");
    // The chapter mark at 7:30.
    session.overlay().seekTo(450'000);
    ASSERT_TRUE(waitFor([&] { return session.positionMs() >= 450'000; }));
    EXPECT_EQ(session.tracks().chapterIndex(), 1);
    session.overlay().activate("chapters");
    EXPECT_TRUE(session.overlay().dialogOpen());
    shoot(rig.window, "player-menu-chapters");
    QObject* menu = rig.find("menu");
    ASSERT_TRUE(menu);
    QMetaObject::invokeMethod(menu, "close");
    QTest::qWait(50);
    EXPECT_FALSE(session.overlay().dialogOpen());
    // Back with a menu open closes the menu only; the player stays.
    for (const char* slot : {"audio", "speed", "chapters"}) {
        session.overlay().activate(slot);
        ASSERT_TRUE(waitFor([&] { return menu->property("opened").toBool(); })) << slot;
        if (QString(slot) != "chapters") shoot(rig.window, QString("player-menu-") + slot);
        Shell::instance()->goBack();
        EXPECT_TRUE(waitFor([&] { return !menu->property("visible").toBool(); })) << slot;
        EXPECT_FALSE(session.overlay().dialogOpen()) << slot;
        EXPECT_FALSE(rig.host.actions.contains("pop")) << slot;
    }
    EXPECT_EQ(session.error(), std::nullopt);

    // Keys at the screen: I closes the panel, Right seeks, K pauses.
    QTest::qWait(50);
    rig.key(Qt::Key_I);
    EXPECT_FALSE(session.overlay().infoShown());
    const qint64 before = session.positionMs();
    rig.key(Qt::Key_Right);
    EXPECT_TRUE(waitFor([&] { return session.positionMs() >= before + 9000; }));

    // The ring on the seek bar: Left steps back and stays, Down and Up reach the controls
    // around it.
    session.overlay().select("seek");
    const qint64 stepped = session.positionMs();
    rig.key(Qt::Key_Left);
    EXPECT_TRUE(waitFor([&] { return session.positionMs() <= stepped - 8000; }));
    EXPECT_EQ(session.overlay().slot(), "seek");
    rig.key(Qt::Key_Down);
    EXPECT_EQ(session.overlay().slot(), "play");
    rig.key(Qt::Key_Up);
    rig.key(Qt::Key_Up);
    EXPECT_EQ(session.overlay().slot(), "back");
    session.overlay().hideControls();

    // The content warnings fade out 7 s after they appeared, paused or not: that fade is a
    // drawing of its own, so the count below starts once it has ended.
    if (auto* loader = qobject_cast<QQuickItem*>(rig.find("contentWarnings"))) {
        EXPECT_TRUE(waitFor(
            [&] {
                auto* w = loader->property("item").value<QObject*>();
                return !w || w->property("opacity").toDouble() == 0.0;
            },
            10000));
    }
    rig.key(Qt::Key_K);
    ASSERT_TRUE(waitFor([&] { return !session.playing(); }));
    EXPECT_TRUE(session.overlay().overlayVisible());
    // Paused, nothing moves, so nothing is drawn: no frame in 3 s once the bar's fade is over.
    // On a loaded machine the last frames of the pause (the fade, the player's last picture)
    // arrive late: the count starts after the first quarter second without a frame, at most a
    // second later, so it still ends before the pause screen comes at 5 s.
    {
        std::atomic<int> frames = 0; // counted on the render thread
        const auto counting =
            QObject::connect(&rig.window, &QQuickWindow::frameSwapped, [&] { ++frames; });
        QTest::qWait(500);
        for (int waited = 0; waited < 1000; waited += 250) {
            frames = 0;
            QTest::qWait(250);
            if (frames == 0) break;
        }
        frames = 0;
        QTest::qWait(3000);
        QObject::disconnect(counting);
        EXPECT_LE(frames, 1) << "the paused player drew " << frames.load() << " frames in 3 s";
    }

    // The pause screen after 5 s, with the title's description.
    ASSERT_TRUE(waitFor([&] { return session.overlay().pauseShown(); }, 8000));
    EXPECT_EQ(rig.core.callsOf(vt::names::cmd::series_meta), 1);
    rig.core.pending.clear();
    EXPECT_TRUE(rig.shown("pauseView"));
    shoot(rig.window, "player-pause");

    // The Timing dialog.
    session.tracks().setSubDelay(-0.1);
    session.overlay().activate("sync");
    EXPECT_TRUE(session.overlay().dialogOpen());
    shoot(rig.window, "player-timing");
}

// From the first call on, the keys of the focused window go through remote input, as in the
// program. The overlay test above sends its keys straight to the screen's items, which remote
// input would take over; it runs first.
void startRemoteInput() {
    static const bool started = [] {
        vt::testing::startInput();
        return true;
    }();
    (void)started;
}

// The content warnings over the picture take no keys and no focus: with them shown, the keys
// (through remote input, as in the program) move the overlay's selection, the first Back hides
// the overlay and the second leaves, as without them.
TEST(PlayerScreen, ContentWarningsLeaveTheKeysToTheControls) {
    MediaServer server(media().dir.path());
    startRemoteInput();
    ScreenRig rig(server.url("episode.mkv"), kShow, "tt5:1:1");
    rig.core.replies[vt::names::cmd::episodes_next] = QJsonValue(QJsonValue::Null);
    PlaybackSession& session = rig.start();
    ASSERT_TRUE(waitFor([&] { return session.positionMs() > 0 && session.warningsShown(); }));
    auto* loader = qobject_cast<QQuickItem*>(rig.find("contentWarnings"));
    ASSERT_TRUE(loader);
    const auto warnings = [&] { return loader->property("item").value<QObject*>(); };
    ASSERT_TRUE(waitFor([&] {
        QObject* w = warnings();
        return w && w->property("shown").toBool() && w->property("visible").toBool();
    })) << "the warnings show";
    ASSERT_TRUE(waitFor([&] { return rig.window.isActive(); }));
    const auto inWarnings = [&] {
        auto* shown = qobject_cast<QQuickItem*>(warnings());
        for (QQuickItem* i = rig.window.activeFocusItem(); i; i = i->parentItem())
            if (i == shown) return true;
        return false;
    };
    EXPECT_FALSE(inWarnings());

    QTest::keyClick(&rig.window, Qt::Key_Down);
    ASSERT_TRUE(waitFor(
        [&] { return session.overlay().overlayVisible() && !session.overlay().slot().isEmpty(); }));
    // With the bar shown, the warnings sit under Back and the title, not over them.
    auto* back = qobject_cast<QQuickItem*>(rig.find("control-back"));
    ASSERT_TRUE(back);
    EXPECT_TRUE(waitFor([&] {
        const QRectF b = back->mapRectToScene(back->boundingRect());
        return loader->mapToScene(QPointF(0, 0)).y() >= b.bottom();
    })) << "the warnings clear the top bar";
    const QString first = session.overlay().slot();
    EXPECT_TRUE(selectionMoves(rig, Qt::Key_Right, 5000))
        << "Right moves on from " << first.toStdString();
    EXPECT_FALSE(inWarnings());
    EXPECT_TRUE(warnings()->property("shown").toBool())
        << "the keys leave the warnings as they are";

    QTest::keyClick(&rig.window, Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return !session.overlay().overlayVisible(); }))
        << "the first Back hides the overlay";
    EXPECT_FALSE(rig.host.actions.contains("pop"));
    EXPECT_FALSE(inWarnings());
    QTest::keyClick(&rig.window, Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return rig.host.actions.contains("pop"); })) << "the second leaves";
}

// The Timing dialog by keys alone, through remote input as in the program: Right along the controls
// reaches the timing control, OK opens the dialog on its first step with the ring shown, the steps
// change the delays, Down reaches the audio row, and Back closes the dialog only, leaving the
// selection on the timing control.
TEST(PlayerScreen, TimingDialogByKeysAlone) {
    MediaServer server(media().dir.path());
    startRemoteInput();
    ScreenRig rig(server.url("episode.mkv"), kShow, "tt5:1:1");
    ASSERT_TRUE(playsInAnActiveWindow(rig));
    PlaybackSession& session = *rig.session;
    PlayerOverlay& overlay = session.overlay();

    QTest::keyClick(&rig.window, Qt::Key_Down);
    ASSERT_TRUE(waitFor([&] { return overlay.overlayVisible() && !overlay.slot().isEmpty(); }));
    walkTo(rig, "sync", 12);
    ASSERT_EQ(overlay.slot(), "sync");
    QTest::keyClick(&rig.window, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return overlay.dialogOpen(); }));
    const auto focused = [&] { return rig.window.activeFocusItem(); };
    const auto focusedName = [&] { return focused() ? focused()->objectName() : QString(); };
    ASSERT_TRUE(waitFor([&] { return focusedName() == "firstStep"; }))
        << "the dialog opens on its first step, not on " << focusedName().toStdString();
    EXPECT_TRUE(waitFor([&] { return focused()->property("ringShown").toBool(); }))
        << "the focused step shows its ring";

    QTest::keyClick(&rig.window, Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return qFuzzyCompare(session.tracks().subDelay(), -0.1); }))
        << "OK on the first step moves the subtitles 0.1 s earlier";
    QTest::keyClick(&rig.window, Qt::Key_Right);
    ASSERT_TRUE(waitFor([&] { return focused() && focused()->property("title") == "+0.1"; }))
        << "Right reaches +0.1, not "
        << (focused() ? focused()->property("title").toString().toStdString() : "nothing");
    QTest::keyClick(&rig.window, Qt::Key_Return);
    QTest::keyClick(&rig.window, Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return qFuzzyCompare(session.tracks().subDelay(), 0.1); }));

    // Down leaves the subtitle row for the audio row.
    QQuickItem* audioRow = qobject_cast<QQuickItem*>(rig.find("audioRow"));
    ASSERT_TRUE(audioRow);
    QTest::keyClick(&rig.window, Qt::Key_Down);
    ASSERT_TRUE(waitFor([&] { return focused() && audioRow->isAncestorOf(focused()); }))
        << "Down reaches the audio row";
    QTest::keyClick(&rig.window, Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return session.tracks().audioDelay() != 0; }));

    QTest::keyClick(&rig.window, Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return !overlay.dialogOpen(); })) << "Back closes the dialog";
    EXPECT_FALSE(rig.host.actions.contains("pop")) << "and leaves the player open";
    EXPECT_EQ(overlay.slot(), "sync");
    EXPECT_TRUE(overlay.overlayVisible());
    EXPECT_TRUE(qFuzzyCompare(session.tracks().subDelay(), 0.1)) << "the delays stay";
}

// The controls that draw a ring now: the selection ring or a focus surface's own.
QStringList ringedControls(ScreenRig& rig) {
    QStringList out;
    std::vector<QQuickItem*> items;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (!item->isVisible()) return;
        items.push_back(item);
        for (QQuickItem* c : item->childItems())
            walk(c);
    };
    walk(qobject_cast<QQuickItem*>(rig.find("controls")));
    for (QQuickItem* i : items) {
        const bool selected =
            i->property("selected").toBool() &&
            (i->metaObject()->indexOfProperty("surface") >= 0 || i->objectName() == "seekBar");
        const bool focusRing = i->property("ringShown").toBool();
        if (!selected && !focusRing) continue;
        QQuickItem* named = i;
        while (named && !named->objectName().startsWith("control-") &&
               named->objectName() != "seekBar")
            named = named->parentItem();
        const QString name = named ? named->objectName() : i->objectName();
        if (!out.contains(name)) out << name;
    }
    return out;
}

// The control row by keys through remote input: one selection, the overlay's. Right right after
// Down moves along the buttons (no seek), and at every step exactly one control shows a ring,
// the selected one; Return acts on it.
TEST(PlayerScreen, OneRingInTheControlRowAndRightAfterDownMovesAlongIt) {
    MediaServer server(media().dir.path());
    startRemoteInput();
    ScreenRig rig(server.url("episode.mkv"), kShow, "tt5:1:1");
    ASSERT_TRUE(playsInAnActiveWindow(rig));
    PlaybackSession& session = *rig.session;
    PlayerOverlay& overlay = session.overlay();
    const auto ringed = [&] { return ringedControls(rig); };
    QTest::keyClick(&rig.window, Qt::Key_Down);
    ASSERT_TRUE(waitFor([&] { return overlay.overlayVisible() && !overlay.slot().isEmpty(); }));
    const qint64 at = session.positionMs();
    QTest::qWait(50);
    EXPECT_EQ(ringed(), QStringList{"control-" + overlay.slot()});
    // With the bar shown, mpv's subtitle margin clears it (the setting's 48 alone without).
    const auto subMargin = [&] {
        std::optional<double> got;
        session.media()->property("sub-margin-y", [&](tl::expected<QString, QString> v) {
            got = v ? v->toDouble() : -1.0;
        });
        waitFor([&] { return got.has_value(); }, 2000);
        return got.value_or(-1);
    };
    EXPECT_TRUE(waitFor([&] { return subMargin() > 48 + 40; }, 2000)) << subMargin();
    for (int i = 0; i < 12 && overlay.slot() != "speed"; ++i) {
        const QString before = overlay.slot();
        ASSERT_TRUE(selectionMoves(rig, Qt::Key_Right))
            << "Right moves on from " << before.toStdString();
        QTest::qWait(50);
        EXPECT_EQ(ringed(), QStringList{"control-" + overlay.slot()});
    }
    EXPECT_LT(session.positionMs(), at + 5000) << "no seek";
    // Return on the ringed control opens its menu.
    ASSERT_EQ(overlay.slot(), "speed");
    QSignalSpy menus(&overlay, &PlayerOverlay::menuRequested);
    QTest::keyClick(&rig.window, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !menus.isEmpty(); }, 1000));
    EXPECT_EQ(menus.first().first().toString(), "speed");
    QTest::keyClick(&rig.window, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !overlay.dialogOpen(); }, 1000));

    // With the keyboard focus in the row (as a pointer's press leaves it), the control holding
    // it is the selection, and the arrows move both together.
    auto* rewind = findItem(rig.item.get(), "control-rewind");
    ASSERT_TRUE(rewind);
    overlay.poke();
    rewind->property("surface").value<QQuickItem*>()->forceActiveFocus(Qt::MouseFocusReason);
    QTest::qWait(50);
    const QString clicked = overlay.slot();
    EXPECT_EQ(clicked, "rewind");
    EXPECT_EQ(ringed(), QStringList{"control-rewind"});
    for (int i = 0; i < 2; ++i) {
        const QString before = overlay.slot();
        EXPECT_TRUE(selectionMoves(rig, Qt::Key_Right))
            << "Right moves on from " << before.toStdString() << " (clicked "
            << clicked.toStdString() << ")";
        QTest::qWait(50);
        EXPECT_EQ(ringed(), QStringList{"control-" + overlay.slot()});
    }
}

// The bar by keys through remote input is one road, the overlay's slots: Down leaves the seek
// bar, the first Right after it moves the ring (no seek), a menu closed by Back gives the ring
// back to the button that opened it, and the first key after the bar hid starts on Play.
TEST(PlayerScreen, TheBarIsOneRoadAndAMenuGivesTheRingBack) {
    MediaServer server(media().dir.path());
    startRemoteInput();
    ScreenRig rig(server.url("episode.mkv"), kShow, "tt5:1:1");
    ASSERT_TRUE(playsInAnActiveWindow(rig));
    PlaybackSession& session = *rig.session;
    PlayerOverlay& overlay = session.overlay();
    const auto press = [&](Qt::Key key) {
        QTest::keyClick(&rig.window, key);
        QTest::qWait(30);
    };
    // The ring and the keyboard focus agree: one control rings, the selected one.
    const auto ringOn = [&](const QString& slot) {
        const QString name = slot == "seek" ? QString("seekBar") : "control-" + slot;
        return overlay.slot() == slot && ringedControls(rig) == QStringList{name};
    };

    press(Qt::Key_Down);
    ASSERT_TRUE(waitFor([&] { return ringOn("play"); })) << overlay.slot().toStdString();
    const qint64 before = session.positionMs();
    press(Qt::Key_Up);
    EXPECT_TRUE(ringOn("seek"));
    press(Qt::Key_Down);
    EXPECT_TRUE(ringOn("play")) << "Down leaves the seek bar: " << overlay.slot().toStdString();
    press(Qt::Key_Right);
    EXPECT_TRUE(ringOn("rewind")) << overlay.slot().toStdString();
    EXPECT_LT(session.positionMs(), before + 5000) << "no seek";

    walkTo(rig, "speed", 8);
    ASSERT_EQ(overlay.slot(), "speed");
    QObject* menu = rig.find("menu");
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return menu->property("opened").toBool(); }));
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !menu->property("visible").toBool(); }));
    EXPECT_FALSE(overlay.dialogOpen());
    // Past the focus engine's settling of a focus that came back from a pop-up.
    QTest::qWait(400);
    EXPECT_TRUE(ringOn("speed")) << "the ring is back on the button that opened the menu, not on "
                                 << ringedControls(rig).join(',').toStdString();
    const qint64 afterMenu = session.positionMs();
    press(Qt::Key_Down);
    press(Qt::Key_Right);
    EXPECT_TRUE(ringOn(overlay.rows().last().at(overlay.rows().last().indexOf("speed") + 1)))
        << overlay.slot().toStdString();
    EXPECT_LT(session.positionMs(), afterMenu + 5000) << "no seek";

    // Hidden, and shown again by the next key: the ring starts on Play, not where it was.
    overlay.hideControls();
    press(Qt::Key_Down);
    EXPECT_TRUE(waitFor([&] { return ringOn("play"); })) << overlay.slot().toStdString();
    press(Qt::Key_Right);
    EXPECT_TRUE(ringOn("rewind")) << overlay.slot().toStdString();
}

// A skip button that showed and hid with no key pressed leaves the keys to the bar: Return on
// Pause pauses. The button sits at the lower right, above the bottom bar while that shows.
TEST(PlayerScreen, ReturnActsOnTheBarAfterTheSkipButtonHid) {
    MediaServer server(media().dir.path());
    startRemoteInput();
    ScreenRig rig(server.url("intro.mkv"), kShow, "tt5:1:1");
    ASSERT_TRUE(playsInAnActiveWindow(rig));
    PlaybackSession& session = *rig.session;
    PlayerOverlay& overlay = session.overlay();
    auto* skip = qobject_cast<QQuickItem*>(rig.find("skipButton"));
    ASSERT_TRUE(skip);
    ASSERT_TRUE(waitFor([&] { return skip->isVisible(); })) << "the intro's skip button";
    const auto box = [&] {
        return skip->mapRectToScene(QRectF(0, 0, skip->width(), skip->height()));
    };
    const auto inLowerRight = [&](double above) {
        const QRectF b = box();
        return b.left() > 640 && b.right() <= 1280 - 20 && b.top() > 360 &&
               b.bottom() <= 720 - above;
    };
    overlay.poke();
    const double bar = rig.find("controls")->property("bottomBarHeight").toDouble();
    ASSERT_GT(bar, 0);
    EXPECT_TRUE(waitFor([&] { return overlay.overlayVisible() && inLowerRight(bar); }, 2000))
        << "above the bar: " << box().y() << " of " << bar;
    // The keyboard focus in the bar (as a pointer's press leaves it) when the bar hides: the
    // screen takes it back, and the focus keeper hands it on to the one control shown, the
    // skip button.
    auto* play = findItem(rig.item.get(), "control-play");
    ASSERT_TRUE(play);
    play->property("surface").value<QQuickItem*>()->forceActiveFocus(Qt::MouseFocusReason);
    overlay.hideControls();
    EXPECT_TRUE(waitFor(
        [&] { return !overlay.overlayVisible() && inLowerRight(20) && box().bottom() > 720 - bar; },
        2000))
        << "at the lower right without the bar: " << box().y();
    EXPECT_TRUE(waitFor([&] { return skip->hasActiveFocus(); }, 2000)) << "the road to the fault";

    // No key while it shows; it hides as the intro ends (reached by a seek near its end, which
    // presses nothing).
    session.media()->seek(58'500);
    ASSERT_TRUE(waitFor([&] { return !skip->isVisible(); }, 20000));
    ASSERT_TRUE(session.playing());
    QTest::keyClick(&rig.window, Qt::Key_Down);
    ASSERT_TRUE(waitFor([&] { return overlay.overlayVisible() && overlay.slot() == "play"; }, 2000))
        << overlay.slot().toStdString();
    EXPECT_TRUE(waitFor([&] { return ringedControls(rig) == QStringList{"control-play"}; }, 1000))
        << "the ring on Pause alone: " << ringedControls(rig).join(',').toStdString();
    QTest::keyClick(&rig.window, Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return !session.playing(); }, 3000)) << "Return on Pause pauses";
    // And a menu of the bar opens from Return too.
    walkTo(rig, "speed", 8);
    ASSERT_EQ(overlay.slot(), "speed");
    QSignalSpy menus(&overlay, &PlayerOverlay::menuRequested);
    QTest::keyClick(&rig.window, Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return !menus.isEmpty(); }, 2000));
}

TEST(PlayerScreen, UpNextCardNearTheEnd) {
    MediaServer server(media().dir.path());
    ScreenRig rig(server.url("episode.mkv"), kShow, "tt5:1:1");
    rig.route.startMs = 760'000;
    rig.core.replies[vt::names::cmd::episodes_next] = QJsonValue(
        QJsonObject{{"id", "tt5:1:2"}, {"season", 1}, {"episode", 2}, {"title", "The Storm"}});
    PlaybackSession& session = rig.start();
    ASSERT_TRUE(waitFor([&] { return session.upNextOpen(); }));
    EXPECT_TRUE(rig.shown("upNext"));
    EXPECT_TRUE(
        session.upNextView().value("play").toString().startsWith(QString::fromUtf8("Play now · ")));
    EXPECT_TRUE(session.overlay().rows().contains(QStringList{"skip"}));
    shoot(rig.window, "player-up-next");
    EXPECT_TRUE(session.overlay().onBack());
    EXPECT_FALSE(session.upNextOpen());
}

TEST(PlayerScreen, ErrorViewAfterAFailedSource) {
    MediaServer server(media().dir.path());
    ScreenRig rig(server.url("gone.mkv"), kShow, "tt5:1:1");
    rig.best = [] { return QJsonObject{{"ok", false}, {"message", "No other source plays"}}; };
    PlaybackSession& session = rig.start();
    ASSERT_TRUE(waitFor([&] { return session.error().has_value(); }));
    EXPECT_TRUE(rig.shown("errorView"));
    EXPECT_EQ(session.errorLineText(), "No other source plays. Go back and try another source.");
    EXPECT_TRUE(session.overlay().overlayVisible());
    EXPECT_FALSE(rig.shown("loading"));
    shoot(rig.window, "player-error");
}

// P at the screen hands the video to the mini window (the core answering with a token): the
// player pauses and the corner shows the card. The window's "back" brings the full screen back
// with the focus, at the window's position. A window that can't open leaves the real picture
// playing in the corner view.
TEST(PlayerScreen, ThePKeyMovesTheVideoToTheMiniWindow) {
    MediaServer server(media().dir.path());
    ScreenRig rig(server.url("episode.mkv"), kShow, "tt5:1:1");
    rig.route.episodeLabel = "S1 E1";
    rig.core.replies[vt::names::cmd::pipwin_open] = QJsonValue(QJsonObject{{"token", 1}});
    PlaybackSession& session = rig.start();
    ASSERT_TRUE(waitFor([&] { return session.positionMs() > 0 && session.playing(); }));
    rig.key(Qt::Key_P);
    ASSERT_TRUE(waitFor([&] { return session.mini().holds(); }));
    EXPECT_TRUE(rig.host.actions.contains("enterPip"));
    EXPECT_TRUE(rig.shown("miniCard"));
    EXPECT_FALSE(rig.shown("controls"));
    rig.core.emitEvent("pipWindow", QJsonObject{{"token", 1},
                                                {"open", true},
                                                {"positionMs", 20'000},
                                                {"durationMs", 780'000},
                                                {"playing", true}});
    EXPECT_EQ(rig.find("cardLine")->property("text").toString(), "Playing in the mini window");
    // The card keeps clear of the mini window's place (the screen's right 28 % and its 32 px
    // margin), and each of its buttons shows whole inside it.
    auto* card = qobject_cast<QQuickItem*>(rig.find("miniCard"));
    ASSERT_TRUE(card);
    const QRectF cardRect = card->mapRectToScene({0, 0, card->width(), card->height()});
    EXPECT_LE(cardRect.right(), rig.window.width() * 0.72 - 32)
        << "the card sits under the mini window";
    for (const char* name : {"cardPause", "cardBack", "cardStop"}) {
        auto* button = qobject_cast<QQuickItem*>(rig.find(name));
        ASSERT_TRUE(button) << name;
        const QRectF r = button->mapRectToScene({0, 0, button->width(), button->height()});
        EXPECT_TRUE(cardRect.contains(r)) << name << " is cut";
        EXPECT_GE(button->width(), button->implicitWidth()) << name;
    }
    shoot(rig.window, "player-mini-card-alone");

    rig.core.emitEvent(
        "pipWindow",
        QJsonObject{{"token", 1}, {"open", false}, {"reason", "back"}, {"positionMs", 21'000}});
    EXPECT_FALSE(rig.shown("miniCard"));
    EXPECT_TRUE(rig.host.actions.contains("exitPip"));
    EXPECT_TRUE(waitFor([&] { return session.positionMs() >= 21'000 && session.playing(); }));
    EXPECT_TRUE(waitFor([&] { return rig.item->hasActiveFocus(); })) << "the screen has the keys";

    // The core can't open one: the video plays on in the corner view, with the note.
    rig.core.replies[vt::names::cmd::pipwin_open] =
        tl::unexpected(QString("The mini window couldn't start."));
    rig.key(Qt::Key_P);
    ASSERT_TRUE(waitFor([&] { return session.mini().cornerView(); }));
    EXPECT_TRUE(rig.shown("cornerView"));
    EXPECT_TRUE(rig.shown("cornerNote"));
    EXPECT_TRUE(session.playing());
    const qint64 at = session.positionMs();
    EXPECT_TRUE(waitFor([&] { return session.positionMs() > at + 1000; })) << "it plays on";
    shoot(rig.window, "player-corner-view-alone");
}

TEST(PlayerScreen, TheOKeyOffersTheOutsidePlayersAndThePickedOneTakesOver) {
    MediaServer server(media().dir.path());
    startRemoteInput();
    ScreenRig rig(server.url("episode.mkv"), kShow, "tt5:1:1");
    rig.core.replies[vt::names::cmd::episodes_next] = QJsonValue(QJsonValue::Null);
    rig.core.replies[vt::names::cmd::external_players] = QJsonValue(QJsonArray{
        QJsonObject{{"id", "vlc"}, {"name", "VLC"}, {"path", "/usr/bin/vlc"}, {"tracks", true}},
        QJsonObject{{"id", "mpv"}, {"name", "mpv"}, {"path", "/usr/bin/mpv"}, {"tracks", true}}});
    PlaybackSession& session = rig.start();
    ASSERT_TRUE(waitFor([&] { return session.positionMs() > 0 && session.playing(); }));
    ASSERT_TRUE(waitFor([&] { return rig.window.isActive(); }));
    const auto focusedName = [&] {
        return rig.window.activeFocusItem() ? rig.window.activeFocusItem()->objectName()
                                            : QString();
    };
    QTest::keyClick(&rig.window, Qt::Key_O);
    ASSERT_TRUE(waitFor([&] { return focusedName() == "externalPlayer0"; }))
        << "the picker opens on its first player, not on " << focusedName().toStdString();
    EXPECT_TRUE(session.overlay().dialogOpen());
    EXPECT_TRUE(waitFor([&] { return !session.playing(); })) << "the player pauses";
    shoot(rig.window, "player-external-picker");
    // Back closes the picker: the controls, and the video plays on.
    QTest::keyClick(&rig.window, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !session.overlay().dialogOpen(); }));
    EXPECT_TRUE(waitFor([&] { return session.playing(); }));
    EXPECT_TRUE(session.overlay().controlsVisible());
    EXPECT_FALSE(rig.host.replaced);

    // OK on the control, reached by arrows, opens it too, and picks nothing by itself.
    PlayerOverlay& overlay = session.overlay();
    QTest::keyClick(&rig.window, Qt::Key_Down);
    ASSERT_TRUE(waitFor([&] { return overlay.overlayVisible() && !overlay.slot().isEmpty(); }));
    walkTo(rig, "external", 20);
    ASSERT_EQ(overlay.slot(), "external");
    QTest::keyClick(&rig.window, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return focusedName() == "externalPlayer0"; }));
    QTest::qWait(500);
    EXPECT_FALSE(rig.host.replaced) << "nothing was picked by the key that opened the picker";
    QTest::keyClick(&rig.window, Qt::Key_Down);
    ASSERT_EQ(focusedName(), "externalPlayer1");
    QTest::keyClick(&rig.window, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return rig.host.replaced != nullptr; }));
    auto* route = qobject_cast<PlayerRoute*>(rig.host.replaced.get());
    ASSERT_TRUE(route);
    EXPECT_EQ(route->external, "mpv");
    EXPECT_EQ(route->url, server.url("episode.mkv"));
    EXPECT_GT(route->startMs.toLongLong(), 0);
    EXPECT_TRUE(session.handedOff());
}

TEST(PlayerSyncDecode, SpeechBecomesSixteenKilohertzMonoWav) {
    MediaServer server(media().dir.path());
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    vt::input::test::FakeCore core;
    vt::bridge::QtClock clock{[] { return static_cast<QQuickWindow*>(nullptr); }};
    SyncEnv env{core, clock, [] { return std::move(*MpvPlayer::create()); }};
    std::optional<std::optional<QString>> out;
    decodeAudioToWav(env, {server.url("speech.mkv"), "", 2.0, 42.0, {}, 30},
                     [&](std::optional<QString> path) { out = path; });
    ASSERT_TRUE(waitFor([&] { return out.has_value(); }, 60000));
    ASSERT_TRUE(out->has_value());
    const QString path = **out;
    EXPECT_TRUE(path.startsWith(runtime.path() + "/vantrel/vantrel-subsync-"));
    QProcess python;
    python.start("python3", {"-c",
                             "import sys, wave\n"
                             "w = wave.open(sys.argv[1])\n"
                             "print(w.getnchannels(), w.getframerate(), w.getsampwidth(), "
                             "w.getnframes() // 16000)\n",
                             path});
    ASSERT_TRUE(python.waitForFinished(10000));
    const QStringList fields = QString::fromUtf8(python.readAllStandardOutput()).split(' ');
    ASSERT_EQ(fields.size(), 4) << python.readAllStandardError().toStdString();
    EXPECT_EQ(fields[0], "1");
    EXPECT_EQ(fields[1], "16000");
    EXPECT_EQ(fields[2], "2");
    EXPECT_GE(fields[3].trimmed().toInt(), 30);
    QFile::remove(path);

    // Too little audio: no file is left behind.
    out.reset();
    decodeAudioToWav(env, {server.url("speech.mkv"), "", 40.0, 45.0, {}, 30},
                     [&](std::optional<QString> p) { out = p; });
    ASSERT_TRUE(waitFor([&] { return out.has_value(); }, 60000));
    EXPECT_FALSE(out->has_value());
    EXPECT_TRUE(QDir(runtime.path() + "/vantrel").entryList(QDir::Files).isEmpty());
    qunsetenv("XDG_RUNTIME_DIR");
}

// The fake ScreenSaver of the private session bus.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
  public:
    QStringList calls;
  public slots:
    uint Inhibit(const QString& app, const QString& reason) {
        calls << "Inhibit " + app + " " + reason;
        return 42;
    }
    void UnInhibit(uint cookie) { calls << "UnInhibit " + QString::number(cookie); }
};

TEST(PlayerWakeLock, InhibitsWhilePlayingOverThePrivateBus) {
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_FALSE(address.isEmpty());
    QDBusConnection fake = QDBusConnection::connectToBus(address, "fake-screensaver");
    ASSERT_TRUE(fake.isConnected());
    FakeScreenSaver saver;
    ASSERT_TRUE(fake.registerObject("/org/freedesktop/ScreenSaver", &saver,
                                    QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(fake.registerService("org.freedesktop.ScreenSaver"));
    {
        WakeLock lock;
        lock.setActive(true);
        ASSERT_TRUE(waitFor([&] { return lock.held(); }, 5000));
        lock.setActive(false);
        EXPECT_FALSE(lock.held());
        ASSERT_TRUE(waitFor([&] { return saver.calls.size() == 2; }, 5000));
        EXPECT_EQ(saver.calls, (QStringList{"Inhibit Vantrel Playing a video", "UnInhibit 42"}));
    }
    fake.unregisterService("org.freedesktop.ScreenSaver");
    // No screensaver on the bus: nothing is held and nothing fails.
    WakeLock absent;
    absent.setActive(true);
    QTest::qWait(300);
    EXPECT_FALSE(absent.held());
}

} // namespace
} // namespace vt::player

int main(int argc, char** argv) {
    // A private session bus of this run, before anything reaches for one.
    QProcess bus;
    bus.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
    if (bus.waitForReadyRead(5000)) qputenv("DBUS_SESSION_BUS_ADDRESS", bus.readLine().trimmed());
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    // Only the fonts the set-up script installs for the interface, Manrope and DejaVu: what the
    // overlay draws must not need another font (an emoji or a symbol font).
    QTemporaryDir fonts;
    {
        QFile conf(fonts.filePath("fonts.conf"));
        if (conf.open(QIODevice::WriteOnly))
            conf.write("<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">"
                       "<fontconfig><dir>/usr/share/fonts/truetype/manrope</dir>"
                       "<dir>/usr/share/fonts/truetype/dejavu</dir><cachedir>" +
                       fonts.path().toUtf8() + "/cache</cachedir></fontconfig>");
    }
    qputenv("FONTCONFIG_FILE", fonts.filePath("fonts.conf").toUtf8());
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    qputenv("VANTREL_TEST_AO", "null");
    testing::InitGoogleTest(&argc, argv);
    if (!vt::player::media().made) {
        std::fprintf(stderr, "ffmpeg or espeak-ng couldn't make the test media\n");
        return 1;
    }
    // The title screens' parts (the content warnings) ask the fake core.
    QTemporaryDir scratch;
    const QJsonObject warned{
        {"rating", "TV-14"},
        {"warnings", QJsonArray{QJsonObject{{"label", "Violence"}, {"severity", "moderate"}}}}};
    vt::testing::useFakeCoreScript(
        QDir(scratch.path()),
        QJsonObject{
            {"replies", QJsonObject{{"warnings", QJsonObject{{"ok", true}, {"v", warned}}}}}});
    vt::testing::startCore(vt::testing::treePath(VT_FAKE_CORE_DIR), QDir(scratch.path()));
    const int result = RUN_ALL_TESTS();
    vt::testing::keepGlDriversLoaded();
    bus.terminate(); // a killed bus leaves its socket in the temporary folder
    if (!bus.waitForFinished(5000)) bus.kill();
    return result;
}

#include "player_screen_test.moc"
