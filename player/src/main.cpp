// vantrel-retro: the retro player that the core starts for each game, benchmark and options
// probe. Everything it does lives in the entry.
#include "entry/player_main.h"

int main(int argc, char** argv) {
    vt::retro_player::entry::player_main(argc, argv);
}
