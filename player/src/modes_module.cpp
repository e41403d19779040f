// vantrel-retro-modes.so: every mode of the player, loaded by vantrel-retro (main.cpp) for all
// but the options probe. Only this entry is exported; the parts linked in stay the module's own.
#include "entry/player_main.h"

extern "C" [[gnu::visibility("default")]] [[noreturn]] void vt_retro_player_main(int argc,
                                                                                 char** argv) {
    vt::retro_player::entry::player_main(argc, argv, vt::retro_player::entry::modes());
}
