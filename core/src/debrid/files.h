// The files of a torrent as a debrid service lists them, the readers that build them from each
// service's answer, and the choice of the one video file to play.
#pragma once

#include "runtime/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vt::debrid {

struct DebridFile {
    std::string key;  // the service's file id in decimal, or the file's link
    std::string path; // inside the torrent, "/" between folders; empty when none is given
    std::optional<std::uint32_t> index; // position in the torrent from 0; Real-Debrid only
    std::int64_t size = 0;
    bool operator==(const DebridFile&) const = default;
};

// What the play request says about the wanted file.
struct FileHints {
    std::optional<std::string> file_name;
    std::optional<std::uint32_t> file_idx;
    std::optional<std::int32_t> season;
    std::optional<std::int32_t> episode;
};

// Readers of one service's file array, in its order; elements that give no file are left out.
std::vector<DebridFile> realdebrid_files(const Json& files);
std::vector<DebridFile> torbox_files(const Json& files);
std::vector<DebridFile> premiumize_files(const Json& content);
// Only files at "downloadPercent" 100 or more.
std::vector<DebridFile> debridlink_files(const Json& files);
// AllDebrid's tree, depth first: folders prefix their entries' paths with "<name>/".
std::vector<DebridFile> alldebrid_files(const Json& tree);

// Lower-cased name ends with a video extension (.mkv, .mp4, .m4v, .avi, .mov, .webm, .ts,
// .m2ts, .wmv, .flv, .mpg, .mpeg).
bool has_video_extension(std::string_view name);
// The part of the path after its last "/".
std::string file_name_of(const DebridFile& file);
// The elements of a Real-Debrid "files" array whose "selected" reads as the integer 1.
std::vector<Json> selected_entries(const Json& files);

// The video to play: the named file, else the largest file of the wanted episode, else the file
// at the index, else the largest video; samples, trailers and featurettes only when nothing
// else is a video. None when no file is a video.
std::optional<DebridFile> choose_file(const std::vector<DebridFile>& files, const FileHints& hints);

} // namespace vt::debrid
