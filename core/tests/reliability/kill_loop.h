// The kill loop: a child (kill_child) changes the stores of one data folder step after step, is
// killed at a random moment, and the folder is then opened afresh and checked against every
// step the child reported saved. Shared by the CTest test and the soak run in bench/.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vt::test::kill {

namespace fs = std::filesystem;

// The add-on peer the child installs from: a loopback server of a few small manifests.
class AddonPeer {
  public:
    AddonPeer();
    ~AddonPeer();
    std::string base() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

struct Round {
    std::int64_t done = 0; // the last step reported saved (the round's first step - 1: none)
    bool killed = false;   // ended by our SIGKILL (else it ended by itself: a failure)
    std::string child_log; // what the child wrote on standard error
    std::vector<std::string> problems; // what the fresh open found wrong; empty when sound
};

struct Loop {
    fs::path child;         // the kill_child program
    fs::path data;          // the data folder, kept across rounds
    std::string peer;       // the add-on peer's base address
    int max_delay_ms = 120; // grows when a loaded machine starts the child too slowly
    std::int64_t done = 0;  // the last step saved over all rounds so far
    int idle_rounds = 0;    // rounds in a row that saved no step
    std::mt19937_64 rng{2024};

    // Starts the child on `data`, kills it after a random delay, checks the folder.
    Round round();
};

// What the data folder shows wrong for a child that reported `done` saved; the step after it
// may be on disk or not.
std::vector<std::string> check_folder(const fs::path& data, std::int64_t done);

} // namespace vt::test::kill
