// The outside-player screen end to end: the staged interface and the real core (build/stage) in
// this process, and Debian's mpv as the outside program (found first on a PATH whose "mpv" adds
// no video or audio output) and Debian's VLC (run as nobody, headless) on a 30 s clip made by
// ffmpeg. The screen launches each, follows its position, and "Play in Vantrel", reached with the
// remote's keys, gives the video back to the integrated player where the program was, and ends it.
#include "features/streams/player_route.h"
#include "shell/nav.h"
#include "testing/program_window.h"
#include "testing/qt_app.h"
#include "testing/quick_items.h"
#include "testing/staged_core.h"
#include "testing/tree_path_qt.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace vt {
namespace {

QQuickWindow* window = nullptr;

QString textOf(const char* name) {
    return itemText(window->contentItem(), name);
}

QString focused() {
    return window->activeFocusItem() ? window->activeFocusItem()->objectName() : QString();
}

// The "12:34" before " of " in the status line, in seconds; -1 when there is none.
int shownSeconds() {
    static const QRegularExpression clock(QStringLiteral("(\\d+):(\\d\\d) of "));
    const auto m = clock.match(textOf("externalStatus"));
    return m.hasMatch() ? m.captured(1).toInt() * 60 + m.captured(2).toInt() : -1;
}

// Whether the program runs on the clip.
bool plays(const QByteArray& program, const QString& clip) {
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        QFile cmdline("/proc/" + pid + "/cmdline");
        if (!cmdline.open(QIODevice::ReadOnly)) continue;
        const QByteArray args = cmdline.readAll();
        if (args.contains(program) && args.contains(clip.toUtf8())) return true;
    }
    return false;
}

void executable(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Follows the screen of the route on top until its position moves on, then hands the video back
// with "Play in Vantrel" (reached from Back with Left) and waits for the program to end.
void followThenPlayHere(const char* name, const QByteArray& program, const QString& clip,
                        const char* picture) {
    ASSERT_TRUE(waitFor([] { return shownSeconds() >= 4; }, 40000))
        << "the screen follows " << name << ": " << textOf("externalStatus").toStdString();
    const int first = shownSeconds();
    EXPECT_EQ(textOf("externalEyebrow"), QString("Playing in ") + name);
    ASSERT_TRUE(waitFor([first] { return shownSeconds() > first; }, 10000))
        << "the position moves on: " << textOf("externalStatus").toStdString();
    EXPECT_TRUE(textOf("externalStatus").startsWith("Playing"));
    EXPECT_TRUE(textOf("externalStatus").endsWith(" of 0:30"));
    EXPECT_TRUE(plays(program, clip));
    QDir().mkpath(vt::testing::treePath(VT_BINARY_DIR "/test-screens"));
    window->grabWindow().save(vt::testing::treePath(VT_BINARY_DIR "/test-screens/") + picture);

    ASSERT_TRUE(waitFor([] { return focused() == "externalBack"; }, 5000))
        << focused().toStdString();
    QTest::keyClick(window, Qt::Key_Left);
    ASSERT_EQ(focused(), "externalPlayHere");
    const int handedAt = shownSeconds();
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(waitFor(
        [] {
            auto* top = qobject_cast<PlayerRoute*>(Nav::instance()->top());
            return top && top->external.isEmpty();
        },
        5000));
    auto* back = qobject_cast<PlayerRoute*>(Nav::instance()->top());
    EXPECT_EQ(back->url, clip);
    EXPECT_GE(back->startMs.toLongLong(), handedAt * 1000LL);
    EXPECT_TRUE(waitFor([&] { return !plays(program, clip); }, 5000)) << name << " ends";
    Nav::instance()->pop();
    waitFor([] { return false; }, 300);
}

TEST(ExternalCore, FollowsRealMpvAndVlcUntilPlayInVantrel) {
    qtApp();
    QTemporaryDir scratch;
    const QString clip = scratch.filePath("clip30-vt-external.mkv");
    ASSERT_EQ(
        QProcess::execute("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi",
                                     "-i", "testsrc=size=320x180:rate=25:duration=30", "-c:v",
                                     "libx264", "-preset", "ultrafast", clip}),
        0);
    QDir(scratch.path()).mkdir("bin");
    executable(scratch.filePath("bin/mpv"),
               "#!/bin/sh\nexec /usr/bin/mpv --vo=null --ao=null \"$@\"\n");
    // VLC refuses to run as root: as nobody, headless, with a copy of the private configuration
    // it is handed, in a home of its own; the clip's folder lets nobody read it.
    QFile::setPermissions(scratch.path(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther);
    QFile::setPermissions(clip, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    char home[] = "/tmp/vt-vlc-home-XXXXXX";
    ASSERT_NE(::mkdtemp(home), nullptr);
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(::chown(home, nobody->pw_uid, nobody->pw_gid), 0);
    const QByteArray vlcHome(home);
    executable(scratch.filePath("bin/vlc"),
               "#!/bin/sh\n"
               "n=$#\n"
               "for a in \"$@\"; do\n"
               "  case \"$a\" in --config=*)\n"
               "    cp \"${a#--config=}\" '" +
                   vlcHome +
                   "/vlc.conf'\n"
                   "    chown nobody '" +
                   vlcHome +
                   "/vlc.conf'\n"
                   "    a='--config=" +
                   vlcHome +
                   "/vlc.conf';;\n"
                   "  esac\n"
                   "  set -- \"$@\" \"$a\"\n"
                   "done\n"
                   "shift $n\n"
                   "exec setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME='" +
                   vlcHome +
                   "' /usr/bin/vlc --intf dummy --vout dummy --aout dummy \"$@\" 2>/dev/null\n");
    ::setenv("PATH", (scratch.filePath("bin") + ":" + qgetenv("PATH")).toUtf8().constData(), 1);

    vt::testing::startStagedCore(QDir(scratch.path()));

    QQmlApplicationEngine engine;
    window = vt::testing::openProgramWindow(engine, "AppRoot");
    ASSERT_TRUE(window) << "the program's window opens and takes the focus";

    // Each program in turn, from 4 s; the hand-back replaces (and frees) the route.
    for (const char* player : {"mpv", "vlc"}) {
        auto* route = new PlayerRoute;
        route->external = player;
        route->meta =
            MetaPreview(QJsonObject{{"id", "tt0113277"}, {"type", "movie"}, {"name", "Heat"}});
        route->videoId = "tt0113277";
        route->url = clip;
        route->startMs = qint64(4000);
        Nav::instance()->push(route);
        if (QByteArray(player) == "mpv")
            followThenPlayHere("mpv", "/usr/bin/mpv", clip, "external-core-playing.png");
        else
            followThenPlayHere("VLC", "/usr/bin/vlc", clip, "external-core-vlc.png");
    }
    QDir(QString::fromUtf8(vlcHome)).removeRecursively();
}

} // namespace
} // namespace vt

int main(int argc, char** argv) {
    qtApp();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
