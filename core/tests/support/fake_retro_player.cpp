// A stand-in for the retro player, for the core's session tests: it reads the launch file named
// after --config, connects the session's two sockets as the player does and follows a script.
//
//   vt_fake_retro_player play --config FILE
//   vt_fake_retro_player headless --config FILE --frames N
//   vt_fake_retro_player options --config FILE
//
// The script is the file named by VT_FAKE_PLAYER_SCRIPT (none: "serve"), one step a line:
//   noconnect            exit without connecting (first line only; the exit code follows)
//   send TEXT            TEXT and "\n" on the event socket; \r, \n and \xHH are escapes
//   sleep MS             waits
//   serve                answers commands until "quit" or the command stream's end
//   on TAG ACTIONS       from now on answers the command TAG with ACTIONS in place of the default,
//                        joined by " && ": send TEXT | ignore | exit N | signal N | hang
//                        (TEXT may hold $slot); TAG:N answers only the command for slot N
//   hang                 sleeps for good (killed by the test)
//   exit N               exits with N
//   signal N             raises signal N
// Defaults while serving: "pause" → paused, "resume" → resumed, "saveSlot" → the slot's state
// and picture files written, stateSaved ok; "loadSlot" → stateLoaded, ok when the state file
// exists; "quit" → ended, exit 0.
// In options mode it prints VT_FAKE_PLAYER_OPTIONS (\n and the other escapes of "send"), or
// sleeps for good when that is "hang".
// In headless mode it prints VT_FAKE_PLAYER_HEADLESS (default {"frameBudgetUsed":0.25}) as one
// line, or sleeps for good when that is "hang".
// Every command line received, and the arguments, are appended to VT_FAKE_PLAYER_RECORD.
#include "base/launch.h"
#include "base/messages.h"
#include "base/paths.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace rc = vt::retro_common;

namespace {

std::string record_path() {
    const char* p = std::getenv("VT_FAKE_PLAYER_RECORD");
    return p ? p : "";
}

void record(const std::string& line) {
    const auto path = record_path();
    if (path.empty()) return;
    std::ofstream(path, std::ios::app) << line << "\n";
}

std::string unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        if (c == 'r')
            out += '\r';
        else if (c == 'n')
            out += '\n';
        else if (c == 'x' && i + 2 < text.size() + 1) {
            out += char(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else
            out += c;
    }
    return out;
}

[[noreturn]] void hang() {
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

int connect_to(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::cerr << "fake player: can't connect " << path << ": " << std::strerror(errno) << "\n";
        std::exit(3);
    }
    return fd;
}

struct Player {
    rc::Launch launch;
    int commands = -1;
    int events = -1;
    std::string pending;
    std::map<std::string, std::string> rules; // tag -> action

    void send(const std::string& text) {
        const std::string line = text + "\n";
        (void)::send(events, line.data(), line.size(), MSG_NOSIGNAL);
    }

    // The next command line; false at the stream's end.
    bool next_line(std::string& line) {
        for (;;) {
            if (auto end = pending.find('\n'); end != std::string::npos) {
                line = pending.substr(0, end);
                pending.erase(0, end + 1);
                return true;
            }
            char buffer[4096];
            const ssize_t n = ::recv(commands, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            pending.append(buffer, std::size_t(n));
        }
    }

    void write_state(std::uint32_t slot) {
        const auto paths = rc::state_file_paths(launch.stateDir, launch.rom, slot);
        std::ofstream(paths.state, std::ios::binary) << "state " << slot;
        std::ofstream(paths.thumbnail, std::ios::binary) << "png";
    }

    // Runs the actions of a rule in order; false to stop serving.
    bool act_all(const std::string& actions, std::uint32_t slot) {
        std::size_t from = 0;
        for (;;) {
            const auto end = actions.find(" && ", from);
            if (!act(actions.substr(from, end - from), slot)) return false;
            if (end == std::string::npos) return true;
            from = end + 4;
        }
    }

    // Runs one action for a command; false to stop serving.
    bool act(const std::string& action, std::uint32_t slot) {
        std::istringstream words(action);
        std::string verb;
        words >> verb;
        std::string rest;
        std::getline(words, rest);
        if (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
        if (verb == "send") {
            std::string text = unescape(rest);
            for (std::size_t at; (at = text.find("$slot")) != std::string::npos;)
                text.replace(at, 5, std::to_string(slot));
            send(text);
        } else if (verb == "exit") {
            std::exit(std::stoi(rest));
        } else if (verb == "signal") {
            ::raise(std::stoi(rest));
        } else if (verb == "hang") {
            hang();
        }
        return true;
    }

    bool answer(const rc::Command& command) {
        static const char* tags[] = {"pause",    "pauseShown", "resume",      "saveSlot",
                                     "loadSlot", "quit",       "fastForward", "stats",
                                     "disc",     "settings",   "coreOption",  "cheats"};
        const std::string tag = tags[command.value.index()];
        std::uint32_t slot = 0;
        if (auto* s = std::get_if<rc::Command::SaveSlot>(&command.value)) slot = s->slot;
        if (auto* l = std::get_if<rc::Command::LoadSlot>(&command.value)) slot = l->slot;
        if (slot != 0)
            if (auto rule = rules.find(tag + ":" + std::to_string(slot)); rule != rules.end())
                return act_all(rule->second, slot);
        if (auto rule = rules.find(tag); rule != rules.end()) return act_all(rule->second, slot);
        if (tag == "pause")
            send(R"({"t":"paused","screenshot":")" + launch.screenshot +
                 R"(","fast_forward":false,"discs":[],"disc":0})");
        else if (tag == "resume")
            send(R"({"t":"resumed"})");
        else if (tag == "saveSlot") {
            write_state(slot);
            send(R"({"t":"stateSaved","slot":)" + std::to_string(slot) + R"(,"ok":true})");
        } else if (tag == "loadSlot") {
            const auto paths = rc::state_file_paths(launch.stateDir, launch.rom, slot);
            const bool ok = ::access(paths.state.c_str(), F_OK) == 0;
            send(R"({"t":"stateLoaded","slot":)" + std::to_string(slot) + R"(,"ok":)" +
                 (ok ? "true" : "false") + "}");
        } else if (tag == "quit") {
            send(R"({"t":"ended","reason":"quit"})");
            std::exit(0);
        }
        return true;
    }

    void serve() {
        std::string line;
        while (next_line(line)) {
            record("cmd: " + line);
            auto command = rc::parse_command(line);
            if (!command) {
                record("bad: " + command.error());
                continue;
            }
            if (!answer(*command)) return;
        }
    }
};

std::vector<std::string> script_lines() {
    std::vector<std::string> lines;
    const char* path = std::getenv("VT_FAKE_PLAYER_SCRIPT");
    if (!path || !*path) return {"serve"};
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

} // namespace

int main(int argc, char** argv) {
    std::string args;
    for (int i = 1; i < argc; ++i)
        args += (i > 1 ? " " : "") + std::string(argv[i]);
    record("argv: " + args);
    if (argc < 4 || std::string_view(argv[2]) != "--config") return 2;
    const std::string mode = argv[1];
    std::ifstream in(argv[3], std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    auto launch = rc::parse_launch(bytes.str());
    if (!launch) {
        std::cerr << "fake player: " << launch.error() << "\n";
        return 4;
    }
    if (mode == "options") {
        const char* text = std::getenv("VT_FAKE_PLAYER_OPTIONS");
        const std::string lines = text ? text : R"({"ok":false})";
        if (lines == "hang") hang();
        std::cout << unescape(lines) << std::endl;
        return 0;
    }
    if (mode == "headless") {
        const char* text = std::getenv("VT_FAKE_PLAYER_HEADLESS");
        const std::string line = text ? text : R"({"frameBudgetUsed":0.25})";
        if (line == "hang") hang();
        std::cout << line << std::endl;
        return 0;
    }
    const auto lines = script_lines();
    if (!lines.empty() && lines.front().rfind("noconnect", 0) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return std::atoi(lines.front().c_str() + 9);
    }
    if (!launch->pipe) return 5;
    Player player;
    player.launch = *launch;
    const auto names = rc::pipe_names(*launch->pipe);
    player.commands = connect_to(names.command);
    player.events = connect_to(names.event);
    for (const auto& line : lines) {
        const auto space = line.find(' ');
        const std::string verb = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (verb == "send")
            player.send(unescape(rest));
        else if (verb == "sleep")
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(rest)));
        else if (verb == "serve")
            player.serve();
        else if (verb == "on") {
            const auto gap = rest.find(' ');
            player.rules[rest.substr(0, gap)] =
                gap == std::string::npos ? "" : rest.substr(gap + 1);
        } else if (verb == "hang")
            hang();
        else if (verb == "exit")
            return std::stoi(rest);
        else if (verb == "signal")
            ::raise(std::stoi(rest));
    }
    return 0;
}
