// vantrel-retro's entry with two modes of its own for the tests: "crash" faults at address 0x10,
// "panic" fails a check.
#include "entry/player_main.h"
#include "log/panic.h"

namespace {

int crash(const vt::retro_common::Launch&, const vt::retro_player::entry::Arguments&) {
    static volatile std::uintptr_t address = 0x10;
    *reinterpret_cast<volatile int*>(address) = 1;
    return 0;
}

int panic(const vt::retro_common::Launch&, const vt::retro_player::entry::Arguments& arguments) {
    VT_CHECK(arguments.size() > 100, "the probe panics");
    return 0;
}

constexpr vt::retro_player::entry::ModeRow kProbeModes[] = {{"crash", crash}, {"panic", panic}};

} // namespace

int main(int argc, char** argv) {
    vt::retro_player::entry::player_main(argc, argv, kProbeModes);
}
