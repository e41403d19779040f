/*
 * Finds out whether the graphics adapter decodes AV1 and keeps the answer for later starts. The
 * start-up step reads the stored file on the calling thread, and an answer for the current adapter
 * goes straight into the shared cell. Otherwise a detached thread waits, asks the adapter, fills
 * the cell and writes the file that the next start reads. Until one of the two paths has set the
 * cell, readers get unknown.
 */
#include "display/hwdecode.h"

#include "platform/gpu.h"
#include "runtime/async.h"
#include "runtime/log.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <thread>

namespace vt::display {
namespace fs = std::filesystem;
namespace {

// An empty file gives an empty text, which stored_av1_answer refuses because it is not JSON.
std::optional<std::string> read_whole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(bytes).str();
}

void write_answer(const fs::path& file, const std::string& adapter, bool av1) {
    nlohmann::ordered_json value;
    value["gpu"] = adapter;
    value["av1"] = av1;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    // The replace handler swaps invalid UTF-8 in the adapter name for U+FFFD; the default handler
    // would throw, and an exception leaving the probe thread ends the process.
    out << value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace

Av1 Av1Cell::get() const {
    std::lock_guard guard(lock_);
    return value_;
}

void Av1Cell::set(bool decodes) {
    std::lock_guard guard(lock_);
    value_ = decodes ? Av1::yes : Av1::no;
}

Av1Cell& av1_support() {
    static Av1Cell* const cell = new Av1Cell; // outlives the detached probe thread
    return *cell;
}

std::string primary_adapter_name() {
    return platform::system_gpu()->adapter_name();
}

std::optional<bool> stored_av1_answer(std::string_view file_bytes, const std::string& adapter) {
    // With exceptions off, broken text comes back as a discarded value, so a damaged file leads to
    // a new probe.
    auto value = nlohmann::json::parse(file_bytes, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    auto gpu = value.find("gpu");
    auto av1 = value.find("av1");
    // The type test must come before get_ref, which throws when the value is not a string.
    if (gpu == value.end() || !gpu->is_string() || gpu->get_ref<const std::string&>() != adapter)
        return std::nullopt;
    if (av1 == value.end() || !av1->is_boolean()) return std::nullopt;
    return av1->get<bool>();
}

void probe_av1_decoding(fs::path file, std::string adapter, ProbeDeps deps) {
    async::block_on(async::sleep_for(deps.delay)); // the clock in use, which tests move on
    bool yes = deps.gpu->decodes_av1();
    // Set before logging and writing, so readers have the answer even when the file can't be
    // written.
    deps.cell->set(yes);
    std::string line = "hardware AV1 decoding on " + adapter + ": " + (yes ? "yes" : "no");
    if (deps.log)
        deps.log(line);
    else
        log::line("display", line);
    write_answer(file, adapter, yes);
    if (deps.done) deps.done();
}

} // namespace vt::display

namespace vt::display {

bool start_hwdecode_probe(const std::filesystem::path& data_dir) {
    display::ProbeDeps deps;
    deps.gpu = platform::system_gpu();
    return start_hwdecode_probe(data_dir, std::move(deps));
}

bool start_hwdecode_probe(const std::filesystem::path& data_dir, display::ProbeDeps deps) {
    const auto file = data_dir / "hwdecode.json";
    // Read before deps is moved into the thread below.
    std::string adapter = deps.gpu->adapter_name();
    if (auto bytes = display::read_whole(file))
        if (auto answer = display::stored_av1_answer(*bytes, adapter)) {
            deps.cell->set(*answer);
            return false;
        }
    // The thread holds its own copies of the arguments, and deps.gpu shares ownership of the
    // adapter, so the caller may return at once.
    std::thread(display::probe_av1_decoding, file, std::move(adapter), std::move(deps)).detach();
    return true;
}

} // namespace vt::display
