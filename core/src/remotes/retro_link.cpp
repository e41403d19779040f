/*
 * Keeps one pause callback in a set-once cell; a null pointer is refused without using up the
 * cell.
 */
#include "remotes/retro_link.h"

#include "runtime/cells.h"

namespace vt::retro {
namespace {

constinit cells::Cell<void (*)()> pause_cell;

} // namespace

bool set_pause_handler(void (*pause)()) {
    return pause && pause_cell.set(pause);
}

void handle_pause() {
    if (const auto* pause = pause_cell.get()) (*pause)();
}

} // namespace vt::retro
