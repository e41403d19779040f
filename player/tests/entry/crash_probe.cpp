// vantrel-retro's entry with modes of its own for the tests: "crash" faults at address 0x10,
// "crash-in-log" faults inside a log line while the log lock is held, "panic" fails a check.
#include "entry/player_main.h"
#include "log/log.h"
#include "log/panic.h"

namespace {

int crash(const vt::retro_common::Launch&, const vt::retro_player::entry::Arguments&) {
    static volatile std::uintptr_t address = 0x10;
    *reinterpret_cast<volatile int*>(address) = 1;
    return 0;
}

int crash_in_log(const vt::retro_common::Launch&, const vt::retro_player::entry::Arguments&) {
    static volatile std::uintptr_t address = 0x10;
    // The line's end is read under the lock: its last byte, at 0x14, faults there.
    vt::retro_player::log::write_line(
        std::string_view(reinterpret_cast<const char*>(static_cast<std::uintptr_t>(address)), 5));
    return 0;
}

int panic(const vt::retro_common::Launch&, const vt::retro_player::entry::Arguments& arguments) {
    VT_CHECK(arguments.size() > 100, "the probe panics");
    return 0;
}

constexpr vt::retro_player::entry::ModeRow kProbeModes[] = {
    {"crash", crash}, {"crash-in-log", crash_in_log}, {"panic", panic}};

} // namespace

int main(int argc, char** argv) {
    vt::retro_player::entry::player_main(argc, argv, kProbeModes);
}
