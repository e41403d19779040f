/*
 * Takes the process from its command line to its exit code: it finds the launch file, reads and
 * parses it, opens the log, runs the matching row of the mode table and leaves through finish. The
 * launch record has to come first because it names the log folder. Until the log is open, failures
 * go to standard error and end the run with code 2; an unknown mode is written to the log instead.
 */
#include "entry/player_main.h"

#include "base/files.h"
#include "base/text.h"
#include "content/game_content.h"
#include "entry/crash_filter.h"
#include "log/log.h"
#include "log/panic.h"

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace vt::retro_player::entry {
namespace {

// std::_Exit doesn't flush stdio buffers, so standard output is flushed by hand or its last lines
// could be lost.
[[noreturn]] void finish(int code) {
    std::fflush(stdout);
    std::_Exit(code);
}

[[noreturn]] void refuse_launch_file(const std::string& path, const std::string& reason) {
    const std::string line = "can't read " + path + ": " + reason + "\n";
    std::fputs(line.c_str(), stderr);
    finish(2);
}

retro_common::Launch read_launch_file(const std::string& path) {
    auto bytes = retro_common::read_file(path);
    if (!bytes) refuse_launch_file(path, bytes.error());
    // The bytes are checked before parse_launch sees them, so bad encoding gets its own message.
    if (!retro_common::text::valid_utf8(*bytes))
        refuse_launch_file(path, "stream did not contain valid UTF-8");
    auto launch = retro_common::parse_launch(*bytes);
    if (!launch) refuse_launch_file(path, launch.error());
    return std::move(*launch);
}

} // namespace

void player_main(int argc, char** argv, std::span<const ModeRow> table) {
    // Every write to a pipe whose reader went away fails with EPIPE instead of ending the run.
    signal(SIGPIPE, SIG_IGN);
    const Arguments arguments(argv, argv + argc);
    const std::string mode = arguments.size() > 1 ? arguments[1] : std::string();

    const auto path = option_value(arguments, "--config");
    if (!path) {
        std::fputs(kUsage, stderr);
        finish(2);
    }
    const retro_common::Launch launch = read_launch_file(*path);

    log::open(launch.logDir);
    log::write_line("vantrel-retro " + std::string(kVersion) + " " + mode + ": " + launch.rom);
    log::install_panic_handler();
    install_crash_filter();
    content::clean_stale_folders(); // what killed players left behind

    // This code stands when no row matches; a mode that runs replaces it.
    int code = 2;
    const auto row =
        std::find_if(table.begin(), table.end(), [&](const ModeRow& r) { return r.name == mode; });
    if (row != table.end())
        code = row->run(launch, arguments);
    else
        log::write_line("unknown mode " + mode);
    content::remove_process_folder(); // the unpacked game and the run-ahead copy of the core
    log::write_line("exit " + std::to_string(code));
    finish(code);
}

} // namespace vt::retro_player::entry
