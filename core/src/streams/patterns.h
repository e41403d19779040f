// The fixed text patterns that stream texts and runtimes are read with, compiled once per
// process on first use (other threads wait for that) and shared read-only afterwards.
#pragma once

#include "runtime/regex.h"

#include <array>
#include <cstdint>

namespace vt::streams::ranking {

struct Resolution {
    std::uint32_t lines;
    regex::Pattern pattern;
};

struct Patterns {
    regex::Pattern anime_group;
    regex::Pattern season_episode;
    regex::Pattern cross_form;
    regex::Pattern episode_number;
    regex::Pattern year;
    regex::Pattern size;
    regex::Pattern english;
    regex::Pattern other_languages;
    regex::Pattern flag;
    regex::Pattern hdr;
    regex::Pattern dolby_vision;
    regex::Pattern remux;
    regex::Pattern av1;
    regex::Pattern download_tag;
    regex::Pattern english_audio;
    std::array<Resolution, 7> resolutions; // highest first: the first that matches wins
    regex::Pattern plain_year;             // a title's release text
    regex::Pattern hours;                  // runtime texts
    regex::Pattern minutes;
    regex::Pattern number;
};

const Patterns& patterns();

} // namespace vt::streams::ranking
