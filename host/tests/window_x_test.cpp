// The host's window under an X server of the test's own (xvfb-run): an exposure of a window that
// is already shown doesn't make the interface thread wait for a frame, but still draws one.
#include "host_window.h"

#include <QElapsedTimer>
#include <QExposeEvent>
#include <QGuiApplication>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <atomic>

namespace vt::host {
namespace {

// Runs the event loop until done() or 5 s have passed.
template <class Done> bool waitFor(Done done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

TEST(HostWindowUnderX, ASecondExposureOfAShownWindowStillDrawsAFrame) {
    HostWindow host(nullptr);
    ASSERT_TRUE(host.create());
    QQuickWindow* window = host.window();
    std::atomic<int> frames{0};
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [&] { ++frames; }, Qt::DirectConnection);
    window->show();
    ASSERT_TRUE(waitFor([&] { return window->isExposed() && frames > 0; }));

    // Settled: the start's own frames are over, so a frame after this is the exposure's.
    for (int seen = -1; seen != frames;) {
        seen = frames;
        QElapsedTimer quiet;
        quiet.start();
        while (quiet.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    const int before = frames;
    QExposeEvent again{QRegion(QRect(QPoint(0, 0), window->size()))};
    QCoreApplication::sendEvent(window, &again);
    EXPECT_TRUE(waitFor([&] { return frames > before; })) << "the exposure drew nothing";

    // Hidden and shown again: a real exposure, drawn as the first one was.
    window->hide();
    ASSERT_TRUE(waitFor([&] { return !window->isExposed(); }));
    const int hidden = frames;
    window->show();
    EXPECT_TRUE(waitFor([&] { return window->isExposed() && frames > hidden; }));
}

} // namespace
} // namespace vt::host

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
