// The player's end of the game's pipes against the test kit's pipe server (the core's end).
#include "ipc/ipc.h"
#include "log/log.h"
#include "pipe_server.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

namespace fs = std::filesystem;
namespace ipc = vt::retro_player::ipc;
using vt::player_test::PipeServer;
using vt::retro_common::Command;
using vt::retro_common::Event;
using namespace std::chrono_literals;

// Each test gets a folder of its own for the pipes and the log. Nothing listens on base_ until the
// test makes a PipeServer, so a test without one sees missing pipes.
class Pipes : public ::testing::Test {
  protected:
    void SetUp() override {
        // An array and not a pointer to the literal, since mkdtemp() writes the final name into
        // it.
        char tmpl[] = "/tmp/vt-ipc-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        base_ = (dir_ / "game").string();
        vt::retro_player::log::open((dir_ / "log").string());
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string log_text() const {
        std::ifstream in(dir_ / "log" / "vantrel-retro.log");
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Commands taken from the link until `count` arrived or a second passed.
    static std::vector<Command> take(ipc::IpcLink& link, std::size_t count) {
        // `count` ends the wait but doesn't cap the result: a batch is taken whole, so more can
        // come back, and callers check the exact size. 200 rounds of 5 ms make the second.
        std::vector<Command> out;
        for (int i = 0; i < 200 && out.size() < count; ++i) {
            for (auto& c : link.take_commands())
                out.push_back(std::move(c));
            if (out.size() < count) std::this_thread::sleep_for(5ms);
        }
        return out;
    }
    // Gives up silently after about a second, leaving the caller's own check to fail. It is needed
    // where a line may be logged shortly after the command it belongs to has been taken.
    void wait_for_log(const std::string& text) {
        for (int i = 0; i < 200 && log_text().find(text) == std::string::npos; ++i)
            std::this_thread::sleep_for(5ms);
    }
    // Shortens the attempts to connect. The default, used when no options are given, takes about
    // four seconds when nobody listens.
    static constexpr ipc::ConnectOptions kQuick{3, 10ms};
    fs::path dir_;
    std::string base_;
};

// No base name means that no connection is tried, so there is no failure to log either. The link
// still works: it gives no commands, and its events go to the log.
TEST_F(Pipes, WithoutAPipeEventsAreOnlyLogged) {
    auto link = ipc::connect(std::nullopt);
    EXPECT_FALSE(link->has_event_pipe());
    EXPECT_TRUE(link->take_commands().empty());
    link->send_event(Event{Event::Resumed{}});
    EXPECT_NE(log_text().find("-> {\"t\":\"resumed\"}\n"), std::string::npos) << log_text();
    EXPECT_EQ(log_text().find("ipc:"), std::string::npos);
}

TEST_F(Pipes, MissingPipesCostAboutFourSecondsAndOneLine) {
    const auto start = std::chrono::steady_clock::now();
    // The default options are under test here, so kQuick must not be passed. The upper bound is
    // loose to allow for a slow machine.
    auto link = ipc::connect(base_);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 3900ms);
    EXPECT_LT(took, 8s);
    const std::string text = log_text();
    const std::string line = "ipc: couldn't reach Vantrel on " + base_;
    EXPECT_NE(text.find(line), std::string::npos);
    // The first and last places being the same proves that the line is there once, however many
    // attempts were made.
    EXPECT_EQ(text.find(line), text.rfind(line));
    EXPECT_TRUE(link->take_commands().empty());
}

TEST_F(Pipes, LinesBecomeCommandsInOrder) {
    PipeServer server(base_);
    // The order is the same throughout: the server listens first, then the link connects, then
    // accept() picks it up. It works in one thread because connect() doesn't wait for the accept.
    auto link = ipc::connect(base_, kQuick);
    ASSERT_TRUE(server.accept());
    // CRLF, an empty line (a bad command, logged) and a last line without a line feed.
    server.send("{\"t\":\"saveSlot\",\"slot\":3}\r\n\n{\"t\":\"pause\"}\n{\"t\":\"fastForward\","
                "\"on\":true}");
    // Closing the pipe does two things: it completes the last line, which has no line feed, and
    // then yields a Quit that nobody sent. Three good lines and that Quit make the four commands.
    server.close_commands();
    const auto commands = take(*link, 4);
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[0], (Command{Command::SaveSlot{3}}));
    EXPECT_EQ(commands[1], (Command{Command::Pause{}}));
    EXPECT_EQ(commands[2], (Command{Command::FastForward{true}}));
    EXPECT_EQ(commands[3], (Command{Command::Quit{}})); // the pipe's end
    wait_for_log("went away");
    const std::string text = log_text();
    EXPECT_NE(text.find("ipc: bad command : "), std::string::npos) << text;
    EXPECT_NE(text.find("ipc: Vantrel went away"), std::string::npos);
    EXPECT_EQ(text.find("couldn't reach"), std::string::npos);
}

TEST_F(Pipes, ALineThatIsNotTextEndsTheReading) {
    PipeServer server(base_);
    auto link = ipc::connect(base_, kQuick);
    ASSERT_TRUE(server.accept());
    // 0xFF occurs in no UTF-8 text, so this line isn't merely a bad command to be skipped: the
    // reading stops there, and the link reports a Quit as it does when the pipe ends.
    server.send("{\"t\":\"pause\"}\n{\"t\":\"resume\xff\"}\n{\"t\":\"quit\"}\n{\"t\":\"stats\","
                "\"on\":true}\n");
    const auto commands = take(*link, 2);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0], (Command{Command::Pause{}}));
    EXPECT_EQ(commands[1], (Command{Command::Quit{}}));
    // Leaves time for a stray third command to turn up before its absence is checked.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(link->take_commands().empty()); // the stats line was never read
    wait_for_log("went away");
    EXPECT_NE(log_text().find("ipc: Vantrel went away"), std::string::npos);
}

TEST_F(Pipes, EventsAreWholeLinesAndAGoneReaderCostsNothing) {
    PipeServer server(base_);
    auto link = ipc::connect(base_, kQuick);
    ASSERT_TRUE(server.accept());
    link->send_event(Event{Event::StateSaved{2, true}});
    EXPECT_EQ(server.next_event(), "{\"t\":\"stateSaved\",\"slot\":2,\"ok\":true}");
    server.close_events();
    // No SIGPIPE: the test process would end here.
    link->send_event(Event{Event::Ended{"quit"}});
    // A second send covers the case of a link whose earlier write already met a closed pipe. Both
    // calls must return normally, and the event is logged all the same.
    link->send_event(Event{Event::Ended{"quit"}});
    EXPECT_NE(log_text().find("-> {\"t\":\"ended\",\"reason\":\"quit\"}"), std::string::npos);
}

TEST_F(Pipes, OnlyOneOfThePipes) {
    {
        // The flags choose the command pipe and the event pipe, in that order. The braces end the
        // link and the server before the next server listens on the same base.
        PipeServer server(base_, true, false); // commands only: they arrive, events are logged
        auto link = ipc::connect(base_, kQuick);
        ASSERT_TRUE(server.accept());
        EXPECT_FALSE(link->has_event_pipe());
        server.send("{\"t\":\"resume\"}\n");
        EXPECT_EQ(take(*link, 1).size(), 1u);
    }
    {
        PipeServer server(base_, false, true); // events only: written, no command ever
        auto link = ipc::connect(base_, kQuick);
        ASSERT_TRUE(server.accept());
        EXPECT_TRUE(link->has_event_pipe());
        link->send_event(Event{Event::Toast{"hi"}});
        EXPECT_EQ(server.next_event(), "{\"t\":\"toast\",\"text\":\"hi\"}");
        EXPECT_TRUE(link->take_commands().empty());
    }
    const std::string text = log_text();
    const std::string line = "ipc: couldn't reach Vantrel on " + base_;
    EXPECT_NE(text.find(line), text.rfind(line)); // once for each run
}

TEST_F(Pipes, ACommandAfterTheRunEndedStopsTheReaderQuietly) {
    PipeServer server(base_);
    auto link = ipc::connect(base_, kQuick);
    ASSERT_TRUE(server.accept());
    // The run ends while the server keeps its end open, so the command below comes when nobody is
    // left to take it. That must log nothing, neither a bad command nor a lost connection.
    link.reset();
    server.send("{\"t\":\"pause\"}\n");
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(log_text().find("ipc: "), std::string::npos) << log_text();
}

TEST_F(Pipes, ASocketOfAnotherAccountIsRefused) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
    // mkdtemp() makes the folder for its owner alone, so the other user couldn't create the socket
    // in it otherwise.
    fs::permissions(dir_, fs::perms::all);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The child leaves through _exit(), so it never returns into the test runner or removes the
    // folder that the parent is using.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first: once the user id is no longer root's, the process may not change
        // its group.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        PipeServer server(base_);
        (void)!::write(ready[1], "x", 1);
        // Keeps the child listening while the parent connects, so the refusal comes from who owns
        // the socket and not from nobody being there.
        server.accept(3s);
        ::_exit(0);
    }
    char byte;
    // Blocks until the child has its server up. Connecting earlier could fail for the wrong
    // reason.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    auto link = ipc::connect(base_, kQuick);
    EXPECT_FALSE(link->has_event_pipe());
    EXPECT_NE(log_text().find("ipc: couldn't reach Vantrel on " + base_), std::string::npos);
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

// A paused loop waits on the channel: a command coming through the pipe ends the wait at once
// (well inside a bound it would otherwise sleep through), and nothing waiting ends it at the
// bound with nothing taken.
TEST_F(Pipes, AWaitForACommandEndsWhenOneComes) {
    PipeServer server(base_);
    auto link = ipc::connect(base_, kQuick);
    ASSERT_TRUE(server.accept());
    EXPECT_FALSE(link->wait_for_command(1ms));
    // The thread uses `server` by reference, so it is joined before the test ends.
    std::thread later([&] {
        std::this_thread::sleep_for(20ms);
        server.send("{\"t\":\"pause\"}\n");
    });
    const auto t0 = std::chrono::steady_clock::now();
    // The command is sent after 20 ms. A wait that slept to its bound would take 60 s and fail the
    // 30 s check, which leaves plenty of room for a slow machine.
    const bool woke = link->wait_for_command(60s);
    const auto waited = std::chrono::steady_clock::now() - t0;
    later.join();
    EXPECT_TRUE(woke);
    EXPECT_LT(waited, 30s);
    // Returns at once, as the command is still in the channel. The wait only tells that there is
    // something, and take_commands() removes it.
    EXPECT_TRUE(link->wait_for_command(60s)); // still waiting: not taken by the wait
    EXPECT_EQ(link->take_commands().size(), 1u);
}

// The text form is fixed to the letter: a command without fields is its bare name, fields are
// named inside braces, strings are quoted, and a missing optional value reads None.
TEST(CommandListing, DebugForms) {
    EXPECT_EQ(ipc::describe(Command{Command::Pause{}}), "Pause");
    EXPECT_EQ(ipc::describe(Command{Command::SaveSlot{3}}), "SaveSlot { slot: 3 }");
    EXPECT_EQ(ipc::describe(Command{Command::FastForward{true}}), "FastForward { on: true }");
    EXPECT_EQ(ipc::describe(Command{Command::Settings{{{"video_smooth", "true"}}, std::nullopt}}),
              "Settings { settings: {\"video_smooth\": \"true\"}, shader: None }");
    EXPECT_EQ(ipc::describe(Command{Command::CoreOption{"k", "v"}}),
              "CoreOption { key: \"k\", value: \"v\" }");
}

} // namespace
