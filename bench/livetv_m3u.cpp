// parse_m3u of a generated 100,000-entry playlist (~30 MB: every attribute kind, 2 % of the
// names non-ASCII, CRLF line ends) against the floor: a bare memchr pass that splits the same
// bytes into lines plus the one SHA-256 of "url|name" per entry that the channel ids need, made
// through the reader's own call (digest::sha256, one reused hasher a thread). The floor keeps
// what it reads, as any reader that hands back channels must: each entry's name and URL end to
// end in one block, and a record of where they are with the hash's first eight bytes, both made
// fresh each pass (the reader's texts and channels are too). It reads no attribute, so the
// reader's other texts (logo, guide id, group, number, catch-up) are work it does not do.
// Target: the reader's speed at least half the floor's (median of the runs); peak RSS growth
// while reading at most 3 × the file.
// How much of the floor the hashing is depends on the processor: with its SHA-256 instructions
// (OpenSSL uses them when they are there) the hashes cost about as much as the split; without
// them, several times as much. One machine gives both figures: a second run with
// OPENSSL_ia32cap=":~0x20000000" hides those instructions from OpenSSL. The first line printed
// says which case a run is.
#include "livetv/m3u.h"

#include "runtime/digest.h"

#include <cpuid.h>
#include <sys/resource.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

using namespace vt;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kEntries = 100'000;
constexpr std::size_t kReadStep = std::size_t{1} << 20;
// Fewer under callgrind: `bench_livetv_m3u 1`; `bench_livetv_m3u 50 parse` times only the reader,
// for a sampling profiler.
int runs = 7;

// The median time of each pass, the passes taking turns run by run, so that a change in the
// machine's load falls on all of them alike.
std::vector<double> median_ms(const std::vector<std::function<void()>>& passes) {
    std::vector<std::vector<double>> times(passes.size());
    for (int i = 0; i < runs; ++i)
        for (std::size_t k = 0; k < passes.size(); ++k) {
            auto t = Clock::now();
            passes[k]();
            times[k].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
        }
    std::vector<double> medians;
    for (auto& t : times) {
        std::sort(t.begin(), t.end());
        medians.push_back(t[t.size() / 2]);
    }
    return medians;
}

std::string playlist() {
    std::string out = "#EXTM3U x-tvg-url=\"http://epg.example/guide.xml.gz\" catchup=\"default\" "
                      "catchup-days=\"2\"\r\n";
    const char* countries[] = {"UK", "US", "DE", "FR", "CA", "ES", "IT", "NL"};
    for (int i = 0; i < kEntries; ++i) {
        const char* c = countries[i % 8];
        const std::string name = i % 50 == 0 ? fmt::format("Télé Ünïcode {} ★", i)
                                             : fmt::format("Channel Number {} HD", i);
        out += fmt::format(
            "#EXTINF:-1 tvg-id=\"channel{}.{}\" tvg-name=\"{}\" "
            "tvg-logo=\"http://logos.example.com/images/{}.png\" tvg-chno=\"{}\" "
            "group-title=\"{} | Entertainment &amp; Films\" catchup-source=\"?utc={{utc}}\" "
            "timeshift=\"{}\",{}\r\n",
            i, c, name, i, i, c, i % 9, name);
        if (i % 10 == 0) out += "#EXTGRP:Extra\r\n#EXTVLCOPT:http-user-agent=VLC/3.0\r\n";
        out += fmt::format("http://stream.example.com:8080/live/user/pass/{}.ts", i);
        out += i % 20 == 0 ? "|Referer=http://r.example/&User-Agent=Box\r\n" : "\r\n";
    }
    return out;
}

// Whether the processor has the SHA extensions (CPUID leaf 7, EBX bit 29).
bool sha_instructions() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & (1u << 29)) != 0;
}

long max_rss_kb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) runs = std::max(1, std::atoi(argv[1]));
    const std::string text = playlist();
    const std::string id = "s0123456789ab";
    if (argc > 2 && std::string_view(argv[2]) == "parse") {
        std::size_t read = 0;
        const auto ms = median_ms({[&] { read = livetv::parse_m3u(text, id).channels.size(); }});
        fmt::print("parse_m3u: {:.1f} ms, {} channels read\n", ms[0], read);
        return read == 0;
    }

    // Memory first, while the process's peak is still the generated text.
    const long before = max_rss_kb();
    std::size_t channels = 0;
    {
        auto read = livetv::parse_m3u(text, id);
        channels = read.channels.size();
    }
    const double growth_mb = static_cast<double>(max_rss_kb() - before) / 1024.0;

    std::size_t lines = 0;
    unsigned char sink = 0;
    // What the floor keeps of an entry: its name and URL in one block, and the hash.
    struct Kept {
        std::uint32_t name_at, name_size, url_at, url_size;
        std::uint64_t key;
    };
    std::size_t kept_entries = 0;
    const auto floor_pass = [&] {
        const char* p = text.data();
        const char* end = p + text.size();
        std::string hashed;
        std::string_view name;
        // Fresh each pass, as a reader's channels are; room for every byte, so nothing is
        // copied as they grow (the pages are only touched as they are written).
        std::string block;
        block.reserve(text.size());
        std::vector<Kept> kept;
        kept.reserve(text.size() / 64);
        while (p < end) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
            if (!nl) nl = end;
            std::string_view line(p, nl - p);
            ++lines;
            if (line.starts_with("#EXTINF")) {
                name = line.substr(line.rfind(',') + 1);
            } else if (!line.empty() && line[0] != '#') {
                const auto url = line.substr(0, line.find('|'));
                hashed.assign(url).append("|").append(name);
                const auto md = digest::sha256(hashed);
                std::uint64_t key;
                std::memcpy(&key, md.data(), sizeof key);
                const auto at = static_cast<std::uint32_t>(block.size());
                block.append(name).append(url);
                kept.push_back({at, static_cast<std::uint32_t>(name.size()),
                                at + static_cast<std::uint32_t>(name.size()),
                                static_cast<std::uint32_t>(url.size()), key});
                sink ^= md[0];
            }
            p = nl + 1;
        }
        kept_entries = kept.size();
    };
    // The reader as the loader drives it from a cached file: 1 MiB a read.
    const auto stepped_pass = [&] {
        livetv::M3uReader reader(id);
        reader.expect(text.size());
        for (std::size_t at = 0; at < text.size(); at += kReadStep)
            reader.feed(std::string_view(text).substr(at, kReadStep));
        channels = reader.finish().channels.size();
    };
    const auto ms = median_ms({[&] { channels = livetv::parse_m3u(text, id).channels.size(); },
                               floor_pass, stepped_pass});
    const double reader_ms = ms[0], floor_ms = ms[1], stepped_ms = ms[2];

    const double mb = static_cast<double>(text.size()) / (1024.0 * 1024.0);
    const char* cap = std::getenv("OPENSSL_ia32cap");
    fmt::print("processor SHA-256 instructions: {}{}\n", sha_instructions() ? "yes" : "no",
               cap ? fmt::format(" (OPENSSL_ia32cap={})", cap) : "");
    fmt::print("playlist: {} entries, {:.1f} MiB, {} channels read\n", kEntries, mb, channels);
    fmt::print("parse_m3u: {:.1f} ms ({:.0f} MiB/s)\n", reader_ms, mb / reader_ms * 1000);
    fmt::print(
        "floor, memchr lines + SHA-256 per entry, name and URL kept: {:.1f} ms ({:.0f} MiB/s)\n",
        floor_ms, mb / floor_ms * 1000);
    fmt::print("speed ratio: {:.2f} of the floor (target 0.5 or more)\n", floor_ms / reader_ms);
    fmt::print("fed in 1 MiB steps: {:.1f} ms, {:.2f} of the floor\n", stepped_ms,
               floor_ms / stepped_ms);
    fmt::print("peak RSS growth: {:.1f} MiB = {:.2f} x the file (target 3 or less)\n", growth_mb,
               growth_mb / mb);
    return (lines == 0) + (kept_entries == 0) + (sink == 255 ? 0 : 0);
}
