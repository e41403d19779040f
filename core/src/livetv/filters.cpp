/*
 * Decides which channels of a list stay and tallies them by country. The language test walks the
 * upper-cased group and name word by word against fixed lists, and also looks in the name for
 * bracketed marks and letters of other scripts. The filters erase from the caller's vector in
 * place, while the counting only reads it. Nothing is kept between calls.
 */
#include "livetv/filters.h"

#include "livetv/m3u.h"
#include "runtime/text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

namespace vt::livetv {
namespace {

using namespace std::string_view_literals;

// Entries are in capitals because they are compared with upper-cased text; accented and plain
// spellings need an entry each.
constexpr std::array kGroupWords = {
    "FR"sv,      "LATIN"sv,   "LATINO"sv,   "FRENCH"sv,   "UNIMAS"sv,    "ARABIC"sv,   "SPANISH"sv,
    "ESPANOL"sv, "ESPAÑOL"sv, "FRANCAIS"sv, "FRANÇAIS"sv, "TELEMUNDO"sv, "UNIVISION"sv};

// Searched as substrings of the name: brackets are not word characters, so each_word would drop
// them, and a bare "ES" or "SP" is not a listed word.
constexpr std::array kNameMarks = {"(SP)"sv, "(ES)"sv, "(FR)"sv, "(SPA)"sv, "(ESP)"sv};

constexpr std::array kNameWords = {
    "ESPAÑOL"sv,   "ESPANOL"sv,   "TELEMUNDO"sv,   "UNIVISION"sv, "UNIMAS"sv,   "GALAVISION"sv,
    "AZTECA"sv,    "ESTRELLA"sv,  "VIX"sv,         "LATINO"sv,    "LATINA"sv,   "DEPORTES"sv,
    "NOTICIAS"sv,  "NOVELAS"sv,   "TELENOVELAS"sv, "FUTBOL"sv,    "FÚTBOL"sv,   "CINE"sv,
    "PELICULAS"sv, "PELÍCULAS"sv, "INFANTIL"sv,    "MUNDO"sv,     "UNIVERSO"sv, "TV5"sv,
    "TV5MONDE"sv,  "RDS"sv,       "TVA"sv,         "ICI"sv,       "NOOVO"sv,    "ZESTE"sv,
    "FRANCAIS"sv,  "FRANÇAIS"sv,  "FRENCH"sv,      "SPANISH"sv,   "TELE"sv,     "TÉLÉ"sv,
    "FR"sv,        "ARABIC"sv,    "HINDI"sv};

static_assert(kGroupWords.size() == 13 && kNameMarks.size() == 5 && kNameWords.size() == 39);

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& words, std::string_view w) {
    return std::find(words.begin(), words.end(), w) != words.end();
}

bool word_char(UChar32 c) {
    if (c < 0x80) return text::is_ascii_alnum(c);
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    const auto type = u_charType(c);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// The gap between the two ranges leaves out further Latin letters, such as the Vietnamese ones at
// 0x1E00 to 0x1EFF, and accented letters like "É" lie below 0x0370, so none of these count.
bool other_script_letter(UChar32 c) {
    const bool in_range = (c >= 0x0370 && c <= 0x1CFF) || (c >= 0x2E80 && c <= 0xFFEF);
    return in_range && u_hasBinaryProperty(c, UCHAR_ALPHABETIC);
}

} // namespace

namespace {

// Calls f with each run of letters and digits of text, in order, until f returns false.
template <class F> void each_word(std::string_view text, F&& f) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0, start = -1;
    while (i < length) {
        const std::int32_t at = i;
        UChar32 c = s[i];
        if (c < 0x80)
            ++i;
        else
            U8_NEXT(s, i, length, c); // an invalid sequence reads as negative: no word
        const bool in_word = c >= 0 && word_char(c);
        if (in_word && start < 0) start = at;
        // The cut is made at the offset before the ending character was decoded, so none of its
        // bytes are included: "TV-5" gives "TV" and "5".
        if (!in_word && start >= 0) {
            if (!f(text.substr(start, at - start))) return;
            start = -1;
        }
    }
    // A word that runs to the end of text has no separator after it to trigger the call above.
    if (start >= 0) f(text.substr(start));
}

} // namespace

// The results point into text, which must outlive them.
std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> out;
    each_word(text, [&](std::string_view w) {
        out.push_back(w);
        return true;
    });
    return out;
}

bool is_other_language(std::string_view group, std::string_view name) {
    // A channel is looked at in every refresh: the words are visited in place, not listed.
    bool other = false;
    // Whole words only: "FR" hits in "FR SPORTS" but not in "FRESNO".
    each_word(upper(group), [&](std::string_view w) { return !(other = listed(kGroupWords, w)); });
    if (other) return true;
    const std::string n = upper(name);
    for (auto mark : kNameMarks)
        if (n.find(mark) != std::string::npos) return true;
    // "Tele Toon" is an English channel: a "TELE" waits for the word after it.
    bool tele = false;
    // "TELE TOON" sets tele, then clears it at TOON and passes; "TELE QUEBEC" stops at QUEBEC as
    // another language. A TELE that ends the name leaves tele set, which the check after the walk
    // also counts.
    each_word(n, [&](std::string_view w) {
        if (tele && w != "TOON") return !(other = true);
        tele = false;
        if (!listed(kNameWords, w)) return true;
        if (w == "TELE") return tele = true;
        return !(other = true);
    });
    if (other || tele) return true;
    const auto* s = reinterpret_cast<const std::uint8_t*>(name.data());
    const auto length = static_cast<std::int32_t>(name.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        U8_NEXT(s, i, length, c);
        if (c >= 0 && other_script_letter(c)) return true;
    }
    return false;
}

std::vector<CountryCount> count_countries(const std::vector<Channel>& channels) {
    std::unordered_map<std::string_view, std::uint64_t> counts;
    for (const auto& c : channels)
        if (auto code = c.country(); code && !code->empty()) ++counts[*code];
    std::vector<CountryCount> out;
    out.reserve(counts.size());
    for (const auto& [code, n] : counts)
        out.push_back({std::string(code), n});
    // The map has no fixed order, so breaking ties by code makes the result repeatable: US 5, FR
    // 3, CA 3 comes out as US, CA, FR.
    std::sort(out.begin(), out.end(), [](const CountryCount& a, const CountryCount& b) {
        return a.count != b.count ? a.count > b.count : a.code < b.code;
    });
    return out;
}

void keep_shown_countries(std::vector<Channel>& channels, const std::vector<std::string>& shown) {
    if (shown.empty()) return;
    const std::unordered_set<std::string_view> set(shown.begin(), shown.end());
    // Codes are compared exactly, case included. Once shown has an entry, channels without a
    // country go too.
    std::erase_if(channels, [&](const Channel& c) {
        const auto code = c.country();
        return !code || !set.contains(*code);
    });
}

std::size_t keep_english(std::vector<Channel>& channels) {
    return std::erase_if(channels,
                         [](const Channel& c) { return is_other_language(c.group(), c.name()); });
}

// A list of nothing but blanks comes out empty, which keep_shown_countries takes as no filter.
std::vector<std::string> normalize_countries(const std::vector<std::string>& codes) {
    std::vector<std::string> out;
    for (const auto& code : codes) {
        auto normal = upper(text::trim(code));
        if (!normal.empty()) out.push_back(std::move(normal));
    }
    return out;
}

} // namespace vt::livetv
