/*
 * Ties channels to guide ids, by the id a channel carries or else by a key made from its name.
 * Guides are first folded into the programme and name maps, one call each; matching then writes
 * each channel's guideKey, and the removal of closed channels reads it, so matching has to come
 * first. The name map must be filled with keys from name_key, since that is what the lookup uses.
 */
#include "livetv/matching.h"

#include "livetv/filters.h"
#include "runtime/text.h"

#include <algorithm>
#include <array>

namespace vt::livetv {
namespace {

using namespace std::string_view_literals;

constexpr std::array kQualityWords = {"hd"sv, "4k"sv, "sd"sv, "fhd"sv, "uhd"sv, "hevc"sv};

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// After the first ":" or "|" when at most 4 bytes stand before it.
std::string_view without_prefix(std::string_view lowered) {
    // Only the first mark counts: "uk: bbc one" has it at 2 and leaves " bbc one", while "sports:
    // live" has it at 6 and stays whole.
    const auto mark = lowered.find_first_of(":|");
    if (mark != std::string_view::npos && mark <= 4) lowered.remove_prefix(mark + 1);
    return lowered;
}

bool ascii_word_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
}

// The same key without tables: lower-casing and the word test of ASCII.
std::string ascii_key(std::string_view name) {
    // Names up to 256 bytes are lowered on the stack, longer ones in a heap string; both outlive
    // rest, which views one of them.
    char lowered[256];
    std::string long_lowered;
    char* l = lowered;
    if (name.size() > sizeof lowered) {
        long_lowered.resize(name.size());
        l = long_lowered.data();
    }
    std::transform(name.begin(), name.end(), l, [](char c) { return text::ascii_lower(c); });
    std::string_view rest = without_prefix({l, name.size()});
    std::string key;
    key.reserve(rest.size());
    std::size_t i = 0;
    while (i < rest.size()) {
        if (!ascii_word_char(rest[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < rest.size() && ascii_word_char(rest[j]))
            ++j;
        const auto word = rest.substr(i, j - i);
        // Words are joined without a space: "UK: BBC One HD" gives "bbcone". A quality word is
        // dropped only when it stands alone, so "bbchd" keeps its "hd".
        if (is_not_quality_word(word)) key.append(word);
        i = j;
    }
    return key;
}

constexpr std::array kClosedPhrases = {"no longer available"sv, "channel discontinued"sv,
                                       "channel has closed"sv};

bool says_closed(std::string_view title) {
    const std::string lowered = text::lower(title);
    return std::any_of(kClosedPhrases.begin(), kClosedPhrases.end(),
                       [&](std::string_view p) { return lowered.find(p) != std::string::npos; });
}

} // namespace

// Expects a lower-cased word: "HD" would pass as an ordinary one.
bool is_not_quality_word(std::string_view word) {
    return !word.empty() &&
           std::find(kQualityWords.begin(), kQualityWords.end(), word) == kQualityWords.end();
}

std::string name_key(std::string_view name) {
    if (is_ascii(name)) return ascii_key(name);
    const std::string lowered = text::lower(name);
    std::string key;
    for (auto word : split_words(without_prefix(lowered)))
        if (is_not_quality_word(word)) key.append(word);
    return key;
}

void merge_guide(GuideMap& programmes, NameMap& names, GuideMap guide_programmes,
                 NameMap guide_names) {
    // With nothing to keep, the guide's map is moved in whole; otherwise only new ids go in, so
    // the order of calls sets which guide wins.
    if (programmes.empty()) {
        programmes = std::move(guide_programmes);
    } else {
        for (auto& [id, list] : guide_programmes)
            programmes.try_emplace(id, std::move(list));
    }
    if (names.empty()) {
        names = std::move(guide_names);
    } else {
        for (auto& [key, id] : guide_names)
            names.try_emplace(key, std::move(id));
    }
}

void match_guides(std::vector<Channel>& channels, const GuideMap& programmes,
                  const NameMap& names) {
    for (auto& channel : channels) {
        // Clears what an earlier match left, since the paths below may set nothing.
        channel.guideKey.reset();
        if (const auto id = channel.tvgId(); id && programmes.contains(*id)) {
            channel.guideKey = std::string(*id);
            continue;
        }
        const auto key = name_key(channel.name());
        // A name such as "HD" has an empty key, which would pair unrelated channels.
        if (key.empty()) continue;
        const auto named = names.find(key);
        if (named != names.end() && programmes.contains(named->second))
            channel.guideKey = named->second;
    }
}

TextSet find_dead_channels(const GuideMap& programmes) {
    TextSet closed;
    for (const auto& [id, list] : programmes) {
        // all_of is true for an empty list, so without this an id with no programmes would count
        // as closed.
        if (list.empty()) continue;
        const bool all = std::all_of(list.begin(), list.end(),
                                     [](const Program& p) { return says_closed(p.title); });
        if (all) closed.insert(id);
    }
    return closed;
}

void remove_closed_channels(std::vector<Channel>& channels, const TextSet& closed) {
    if (closed.empty()) return;
    std::erase_if(channels,
                  [&](const Channel& c) { return c.guideKey && closed.contains(*c.guideKey); });
}

} // namespace vt::livetv
