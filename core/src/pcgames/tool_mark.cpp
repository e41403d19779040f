/*
 * Keeps one record of the running install tool, in memory and in a file, and uses it to end that
 * tool. set_tool_mark changes the copy in memory and asks the writer to bring the file into line,
 * so start_tool_marks has to run first for anything to reach the disk. end_leftover_tool acts on
 * the file at start and stop_pcgames on the memory copy at shutdown. Both go through
 * end_marked_tool, which proves the process is the marked one before it kills.
 */
#include "pcgames/tool_mark.h"

#include "pcgames/stores.h"
#include "platform/process_tree.h"
#include "store/save.h"
#include "store/strict_json.h"

#include <chrono>
#include <limits>
#include <thread>

#include <unistd.h>

namespace vt::pcgames {
namespace {

constexpr std::string_view kMarkFile = "installer.json";
// "installer.tmp" beside it, synced: the mark must outlive the core it is there for.
constexpr save::Variant kMarkVariant{save::TempName::Tmp, true};
// A process given SIGKILL is gone (or only waits to be collected) within this.
constexpr auto kEndWait = std::chrono::seconds(2);

// A zombie can't write any more, so it counts as gone. A different start time means the pid now
// belongs to another process.
bool gone(std::uint32_t pid, std::uint64_t start) {
    const auto entry = platform::process_entry(pid);
    return !entry || entry->zombie || entry->start != start;
}

// The program, or the script its interpreter runs, lies in the tools folder.
bool runs_from(const std::vector<std::string>& arguments, const fs::path& bin) {
    // Joining "" leaves a slash at the end, so a neighbour such as "/x/bin-old/tool" doesn't pass
    // for something inside "/x/bin".
    const auto folder = path_text(bin.lexically_normal() / "");
    for (std::size_t i = 0; i < arguments.size() && i < 2; ++i)
        if (path_text(fs::path(arguments[i]).lexically_normal()).starts_with(folder)) return true;
    return false;
}

void write_mark(PcGamesState& state) {
    std::optional<ToolMark> mark;
    {
        // Only the copy is made under the lock; the synced write comes after it, so set_tool_mark
        // never waits for the disk. The file follows the newest mark, not the one that was current
        // when the write was asked for.
        std::lock_guard guard(state.mark_lock);
        mark = state.tool_mark;
    }
    const auto path = state.folder / kMarkFile;
    if (mark) {
        save::write_file(path, mark_text(*mark), kMarkVariant);
    } else {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
}

} // namespace

std::string mark_text(const ToolMark& mark) {
    Json value = {{"key", mark.key}, {"pid", mark.pid}, {"start", mark.start}};
    std::string text;
    store::dump_compact(value, text);
    return text;
}

std::optional<ToolMark> read_mark(std::string_view text) {
    store::StrictRules rules;
    rules.max_depth = 2;
    rules.duplicate_levels = 1u << 1;
    auto value = store::parse_strict(text, rules);
    if (!value || !value->is_object()) return std::nullopt;
    const auto key = value->find("key");
    const auto pid = value->find("pid");
    const auto start = value->find("start");
    if (key == value->end() || !key->is_string() || pid == value->end() ||
        !pid->is_number_unsigned() || start == value->end() || !start->is_number_unsigned())
        return std::nullopt;
    const auto id = pid->get<std::uint64_t>();
    // Pids 0 and 1 are never a tool's and would be dangerous to signal. A value beyond 32 bits
    // would be cut by the cast below to some other pid: 4294967298 would become 2.
    if (id < 2 || id > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return ToolMark{key->get<std::string>(), std::uint32_t(id), start->get<std::uint64_t>()};
}

void set_tool_mark(PcGamesState& state, std::optional<ToolMark> mark) {
    {
        std::lock_guard guard(state.mark_lock);
        state.tool_mark = std::move(mark);
    }
    // Asked for once the lock is released, because write_mark takes the same lock to read the
    // mark.
    if (state.mark_writer) state.mark_writer->request();
}

bool end_marked_tool(const ToolMark& mark, const fs::path& bin) {
    // The pid is checked again here, as a mark need not have come through read_mark, and the core
    // must never kill itself.
    if (mark.pid < 2 || mark.pid == std::uint32_t(::getpid()) || gone(mark.pid, mark.start))
        return false;
    if (!runs_from(platform::process_arguments(mark.pid), bin)) return false;
    // Its workers first (its session and group), then the tool itself.
    platform::kill_process_tree({mark.pid});
    platform::kill_processes({mark.pid});
    // Not a synchronisation: the installer must have stopped writing before another may start.
    const auto until = std::chrono::steady_clock::now() + kEndWait;
    // Blocks the calling thread in steps of 5 ms, for about two seconds at most. True therefore
    // means that the kill was sent, not that the process was seen to end.
    while (!gone(mark.pid, mark.start) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return true;
}

void start_tool_marks(PcGamesState& state) {
    // The state owns the writer, so the writer holds a plain pointer back to it.
    state.mark_writer = std::make_unique<save::Writer>([raw = &state] { write_mark(*raw); });
}

void end_leftover_tool(PcGamesState& state) {
    const auto path = state.folder / kMarkFile;
    const auto bytes = save::read_file(path);
    if (!bytes) return;
    if (const auto mark = read_mark(*bytes)) end_marked_tool(*mark, state.tools.binFolder);
    // The file goes only after the tool has been dealt with: a core that dies in between leaves
    // the mark for the next start. A mark that can't be read is removed too.
    std::error_code ignored;
    fs::remove(path, ignored);
}

void stop_pcgames(PcGamesState& state) {
    state.closing = true;
    std::optional<ToolMark> mark;
    {
        std::lock_guard guard(state.mark_lock);
        mark = state.tool_mark;
    }
    // Without a mark no tool is at work, so the queue is left as it stands.
    if (!mark) return;
    {
        // Paused, as a restart would find it: the run's end then leaves the entry as it is.
        std::lock_guard guard(state.state_lock);
        auto& queue = state.saved.queue;
        // Only the marked job's entry is changed, and only while it is running; one already paused
        // or finished keeps its status. Speed and time left are cleared since they describe a run
        // that is over.
        for (std::size_t i = 0; i < queue.size(); ++i)
            if (game_key(queue[i].store, queue[i].id) == mark->key &&
                queue[i].status == JobStatus::running) {
                auto& entry = queue.edit(i);
                entry.status = JobStatus::paused;
                entry.speed.reset();
                entry.eta.reset();
                break;
            }
    }
    save_state(state);
    end_marked_tool(*mark, state.tools.binFolder);
    // Cleared last, so that the file still names the tool while it is being ended. The flush keeps
    // the file's removal from being left pending at shutdown.
    set_tool_mark(state, std::nullopt);
    if (state.mark_writer) state.mark_writer->flush();
}

} // namespace vt::pcgames
