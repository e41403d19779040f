#pragma once
// A player test's own folder under /tmp (dir_) with the player's log opened in it, read back by
// log_text() and removed after the test. A fixture on it calls its SetUp first (and stops on a
// fatal failure there) and its TearDown last.
#include "log/log.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace vt::player_test {

class LoggedFolder : public ::testing::Test {
  protected:
    // The folder is /tmp/<prefix>-XXXXXX.
    explicit LoggedFolder(std::string prefix) : prefix_(std::move(prefix)) {}
    void SetUp() override {
        std::string tmpl = "/tmp/" + prefix_ + "-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        vt::retro_player::log::open(dir_.string());
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string log_text() const {
        std::ifstream in(dir_ / "vantrel-retro.log");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path dir_;

  private:
    std::string prefix_;
};

} // namespace vt::player_test
