// A line of the retro player's command pipe: any bytes either fail with a reason or give a
// command that the core's writer writes and the player's reader reads back unchanged.
#include "fuzz_input.h"

#include "base/messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vt::retro_common;
    const auto command = parse_command(vt::fuzz::text(data, size));
    if (!command) {
        if (command.error().empty()) vt::fuzz::fail("a refused command has no reason");
        return 0;
    }
    std::string line = write_command(*command);
    if (line.back() != '\n' || line.find('\n') != line.size() - 1)
        vt::fuzz::fail("a command line is not one line");
    line.pop_back();
    const auto again = parse_command(line);
    if (!again || !(*again == *command)) vt::fuzz::fail("a written command does not read back");
    return 0;
}
