// Guide documents for the live TV tests, the times they use, a short text of what the reader
// returned, and xmltv's own tools: tv_validate_file checks a guide a test serves or reads,
// tv_sort and tv_cat make sorted and merged guides.
#pragma once

#include "livetv/xmltv.h"
#include "support/scratch.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <string>

namespace vt::livetv::test {

using namespace vt::test;

// 2024-03-05 00:00:00 UTC.
inline constexpr std::int64_t kDay0 = 1'709'596'800'000;
inline constexpr std::int64_t kMinute = 60'000;

// "YYYYMMDDhhmmss <zone>" of a Unix time in ms, the digits in UTC.
inline std::string xmltv_stamp(std::int64_t ms, std::string_view zone = "+0000") {
    const time_t seconds = static_cast<time_t>(ms / 1000);
    tm t{};
    gmtime_r(&seconds, &t);
    return fmt::format("{:04}{:02}{:02}{:02}{:02}{:02} {}", t.tm_year + 1900, t.tm_mon + 1,
                       t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, zone);
}

// The same of a time minutes after kDay0.
inline std::string xmltv_time(int minutes, std::string_view zone = "+0000") {
    return xmltv_stamp(kDay0 + minutes * kMinute, zone);
}

inline std::string channel_element(std::string_view id, std::string_view name) {
    return fmt::format("  <channel id=\"{}\">\n    <display-name>{}</display-name>\n  </channel>\n",
                       id, name);
}

// A programme from start to stop (Unix ms).
inline std::string programme_at(std::string_view id, std::int64_t start, std::int64_t stop,
                                std::string_view title, std::string_view desc = {}) {
    std::string out = fmt::format(
        "  <programme start=\"{}\" stop=\"{}\" channel=\"{}\">\n    <title>{}</title>\n",
        xmltv_stamp(start), xmltv_stamp(stop), id, title);
    if (!desc.empty()) out += fmt::format("    <desc>{}</desc>\n", desc);
    return out + "  </programme>\n";
}

// The same with start and stop in minutes after kDay0.
inline std::string programme_element(std::string_view id, int start, int stop,
                                     std::string_view title, std::string_view desc = {}) {
    return programme_at(id, kDay0 + start * kMinute, kDay0 + stop * kMinute, title, desc);
}

inline std::string guide_document(std::string_view body) {
    return fmt::format(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n<tv generator-info-name=\"vantrel-test\">\n"
        "{}</tv>\n",
        body);
}

// Whether xmltv's validator accepts the file (with the DTD Debian ships, no network).
inline bool valid_xmltv(const fs::path& file) {
    return run_program(
               {"tv_validate_file", "--dtd-file", "/usr/share/xmltv/xmltv.dtd", file.string()},
               Output::quiet) == 0;
}

// The result as one line: each id's programmes as [start-end title|desc] in minutes after
// kDay0, then the name map, both by key.
inline std::string render(const XmltvResult& r) {
    std::map<std::string, const std::vector<Program>*> ids;
    for (const auto& [id, list] : r.programmes)
        ids[id] = &list;
    std::string out;
    for (const auto& [id, list] : ids) {
        out += id + ":";
        for (const auto& p : *list) {
            out += fmt::format(" [{}-{} {}", (p.start - kDay0) / kMinute, (p.end - kDay0) / kMinute,
                               p.title);
            if (p.desc) out += "|" + *p.desc;
            out += "]";
        }
        out += " ";
    }
    const std::map<std::string, std::string> names(r.names.begin(), r.names.end());
    for (const auto& [key, id] : names)
        out += key + "=" + id + " ";
    if (!out.empty()) out.pop_back();
    return out;
}

} // namespace vt::livetv::test
