// The release texts of tests/data/streams/names as streams: a file's `name`, a line "--",
// then its `title`; a second and third "--" line start the description and the file name.
#pragma once

#include "addons/resources.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace vt::test {

inline addons::Stream stream_from_text(std::string_view text) {
    std::vector<std::string> parts;
    constexpr std::string_view kBreak = "\n--\n";
    for (std::size_t at = 0;;) {
        auto cut = text.find(kBreak, at);
        parts.emplace_back(
            text.substr(at, cut == std::string_view::npos ? std::string_view::npos : cut - at));
        if (cut == std::string_view::npos) break;
        at = cut + kBreak.size();
    }
    for (auto& p : parts)
        while (!p.empty() && p.back() == '\n')
            p.pop_back();
    addons::Stream s;
    auto piece = [&](std::size_t i) {
        return i < parts.size() && !parts[i].empty() ? std::optional(parts[i]) : std::nullopt;
    };
    s.name = piece(0);
    s.title = piece(1);
    s.description = piece(2);
    if (auto file = piece(3)) s.behaviorHints = Json{{"filename", *file}};
    return s;
}

inline std::string read_text_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Every corpus file, in file-name order.
inline std::vector<std::string> corpus_texts(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::vector<std::string> out;
    for (const auto& f : files)
        out.push_back(read_text_file(f));
    return out;
}

} // namespace vt::test
