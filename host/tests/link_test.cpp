// Link forwarding: what a start forwards, what the running instance accepts, and the socket
// between them; and the data-folder lock that keeps a second core out.
#include "host_window.h"
#include "link_forward.h"
#include "remote_channel.h"

#include "platform/lock_file.h"
#include "platform/single_instance.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

using namespace vt::host;
using namespace std::chrono_literals;

namespace {

TEST(ForwardedLink, CutsAtTheFirstQuoteSpaceOrTab) {
    const struct {
        QStringList args;
        std::optional<std::string> link;
    } cases[] = {
        {{"vantrel://search/star%20wars"}, "vantrel://search/star%20wars"},
        {{"vantrel://open/tt1", "and", "more"}, "vantrel://open/tt1"},
        {{"--tab", "home", "vantrel://a\tb"}, "vantrel://a"},
        {{"\"vantrel://quoted\""}, "vantrel://quoted"},
        {{"x-vantrel://inside"}, "vantrel://inside"},
        {{"VANTREL://upper"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(forwarded_link(c.args), c.link) << c.args.join('|').toStdString();
}

// A later start's "--play" address goes over as a play request, ahead of any link; without
// one, the link; with neither, nothing (the window is only raised).
TEST(ForwardedLink, APlayAddressGoesOverAsAPlayRequest) {
    // A play address keeps its spaces, unlike a link. A missing or blank address doesn't count as
    // a play request, so the link after it is used, or nothing.
    const struct {
        QStringList args;
        std::string message;
    } cases[] = {
        {{"--play", "http://127.0.0.1:8080/a.mkv"}, "--play http://127.0.0.1:8080/a.mkv"},
        {{"--tab", "home", "--play", "/films/b c.mkv", "vantrel://search/x"},
         "--play /films/b c.mkv"},
        {{"--play"}, ""},
        {{"--play", " ", "vantrel://search/x"}, "vantrel://search/x"},
        {{"vantrel://search/x"}, "vantrel://search/x"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(forwarded_message(c.args), c.message) << c.args.join('|').toStdString();
        // What one side builds the other must take: a message the receiver would refuse is a
        // failure here even when its text is as expected.
        if (!c.message.empty()) EXPECT_NE(classify_forwarded(c.message), LinkRequest::refuse);
    }
}

TEST(ForwardedLink, ReceiverAcceptsOnlyShortValidVantrelLinks) {
    const struct {
        std::string body;
        LinkRequest request;
    } cases[] = {
        {"", LinkRequest::front},
        {"vantrel://search/star%20wars", LinkRequest::open},
        {"vantrel://search/caf\xc3\xa9", LinkRequest::open},
        {"vantrel://bad\xc3(", LinkRequest::refuse},
        {"https://example.org", LinkRequest::refuse},
        {"vantrel://" + std::string(8 * 1024 - 10, 'a'), LinkRequest::open},
        {"vantrel://" + std::string(8 * 1024 - 9, 'a'), LinkRequest::refuse},
        {"--play http://127.0.0.1:8080/clip.mkv", LinkRequest::play},
        {"--play /home/me/caf\xc3\xa9.mkv", LinkRequest::play},
        {"--play ", LinkRequest::refuse},
        {"--play /bad\xc3(", LinkRequest::refuse},
        {"--play /" + std::string(8 * 1024 - 7, 'a'), LinkRequest::refuse},
    };
    for (const auto& c : cases)
        EXPECT_EQ(classify_forwarded(c.body), c.request) << c.body.substr(0, 40);
}

// The application of a running window's test, on the offscreen platform unless the run names
// one (set before the application is made).
struct OffscreenApp {
    OffscreenApp() { setenv("QT_QPA_PLATFORM", "offscreen", 0); }
    // QGuiApplication keeps a reference to argc and uses argv for its whole life. Held in the base
    // class, they are made before the application and destroyed after it.
    int argc = 1;
    char name[15] = "host_link_test";
    char* argv[2] = {name, nullptr};
};

// The running interface's window: the channel to the interface, whose calls the spy records,
// and the host window, which serves the instance socket it is handed.
struct RunningWindow : OffscreenApp {
    // The order of these members matters: the application comes before the other Qt objects, and
    // the channel before the spy and host that point to it. Destruction runs the other way round.
    QGuiApplication app{argc, argv};
    RemoteChannel channel;
    QSignalSpy spy{&channel, &RemoteChannel::invoked};
    HostWindow host{&channel};
};

class InstanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The instance socket is made in this folder, so a fresh one for each test keeps the tests
        // apart from each other and from a Vantrel running on the same desktop.
        setenv("XDG_RUNTIME_DIR", dir.path().toUtf8().constData(), 1);
    }
    QTemporaryDir dir;
};

TEST_F(InstanceTest, SecondListenerIsRefusedAndMessageArrives) {
    auto first = vt::platform::SingleInstance::listen("VT_TEST");
    ASSERT_TRUE(first) << first.error();
    struct stat st {};
    ASSERT_EQ(stat((dir.path() + "/VT_TEST").toUtf8().constData(), &st), 0);
    // Only the owner may read or write the socket.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // `first` is still listening, so its socket counts as live and must not be replaced.
    auto second = vt::platform::SingleInstance::listen("VT_TEST");
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "Another instance is running.");

    // The send returns before this same thread calls receive, so a sender doesn't depend on the
    // receiver having read the message.
    ASSERT_TRUE(
        vt::platform::send_to_instance("VT_TEST", {vt::platform::kLinkTag, "vantrel://x"}, 1s));
    auto got = first->receive(1s);
    ASSERT_TRUE(got) << got.error();
    // Written as a number, not as kLinkTag, so that a changed constant fails here: both ends must
    // agree on this value.
    EXPECT_EQ(got->tag, 0x56544C4Bu);
    EXPECT_EQ(got->body, "vantrel://x");
}

TEST_F(InstanceTest, OversizedMessageIsRefused) {
    auto listener = vt::platform::SingleInstance::listen("VT_TEST");
    ASSERT_TRUE(listener);
    // The sender has its own thread, so a send that has to wait for the reader can't block the
    // test. Its result is dropped, as only the receiver's answer is checked.
    std::thread sender([] {
        (void)vt::platform::send_to_instance("VT_TEST",
                                             {vt::platform::kLinkTag, std::string(9000, 'a')}, 1s);
    });
    pollfd ready{listener->descriptor(), POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, 2000), 1);
    auto got = listener->receive(1s);
    // Joined before the next assertion, which returns on failure: destroying a thread that is
    // still joinable ends the process.
    sender.join();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "The message is too long.");
}

TEST_F(InstanceTest, StaleSocketOfADeadInstanceIsReplacedAndNoneRunningFailsToSend) {
    // A plain file takes the place of a dead instance's socket. The send is tried first, while
    // nobody listens; after listen succeeds it would have a receiver.
    std::ofstream(dir.path().toStdString() + "/VT_TEST") << "left over";
    EXPECT_FALSE(vt::platform::send_to_instance("VT_TEST", {vt::platform::kLinkTag, ""}, 200ms));
    auto listener = vt::platform::SingleInstance::listen("VT_TEST");
    ASSERT_TRUE(listener) << listener.error();
}

TEST_F(InstanceTest, RunningWindowPassesAcceptedLinksToTheInterface) {
    RunningWindow window;
    QSignalSpy& spy = window.spy;
    auto listener = vt::platform::SingleInstance::listen(kWindowClass);
    ASSERT_TRUE(listener);
    // The host takes over the listener; the test reaches it only through the socket from here on.
    window.host.serve(std::move(*listener));

    // Of the four messages sent here and below, one may reach the interface: the empty body only
    // asks for the window, the http address is refused, and the last is a valid link under a
    // foreign tag.
    for (const char* body : {"vantrel://search/star%20wars", "", "http://not-ours"})
        ASSERT_TRUE(
            vt::platform::send_to_instance(kWindowClass, {vt::platform::kLinkTag, body}, 1s));
    ASSERT_TRUE(
        vt::platform::send_to_instance(kWindowClass, {0x41424344, "vantrel://other-tag"}, 1s));
    for (int i = 0; i < 50 && spy.size() < 1; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The first loop stops at the first call. These further rounds let the other messages be
    // handled too, so that a wrongly accepted one would raise the count above 1.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0][0].toString(), "open");
    // The link arrives as it was sent, with %20 not decoded.
    EXPECT_EQ(spy[0][1].toString(), "vantrel://search/star%20wars");
}

// A later "vantrel --play <address>" reaches the running interface as "play" with the address.
TEST_F(InstanceTest, RunningWindowPassesAForwardedPlayAddressToTheInterface) {
    RunningWindow window;
    QSignalSpy& spy = window.spy;
    auto listener = vt::platform::SingleInstance::listen(kWindowClass);
    ASSERT_TRUE(listener);
    window.host.serve(std::move(*listener));

    // Built by the sending side's own function, so the test covers the whole way. The "--play "
    // prefix is gone on arrival and the space in the address is kept.
    const std::string body = forwarded_message({"--play", "http://127.0.0.1:8080/a b.mkv"});
    ASSERT_TRUE(vt::platform::send_to_instance(kWindowClass, {vt::platform::kLinkTag, body}, 1s));
    for (int i = 0; i < 50 && spy.size() < 1; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0][0].toString(), "play");
    EXPECT_EQ(spy[0][1].toString(), "http://127.0.0.1:8080/a b.mkv");
}

TEST(LockFile, SecondLockFailsUntilTheFirstIsReleased) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/vantrel.lock";
    auto first = vt::platform::lock_file(path);
    ASSERT_TRUE(first) << first.error();
    // Both attempts come from one process, so the lock must also hold between two openings in the
    // same process. POSIX fcntl record locks would not, as they belong to the process.
    auto second = vt::platform::lock_file(path);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "The data folder is in use by another Vantrel.");
    { auto released = std::move(*first); }
    // The block above moved the lock into a local that ended with it, which released the lock
    // although `first` is still in scope.
    EXPECT_TRUE(vt::platform::lock_file(path));
}

} // namespace
