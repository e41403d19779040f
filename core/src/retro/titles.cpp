/*
 * Finds the thumbnail name that belongs to a game although the two are spelled differently. Names
 * are reduced to keys of lower-case words, and build_name_index files them by key and by the
 * numbers they hold. match_name_in_index tries the exact name, then an equal key, then the closest
 * key with the same numbers, and stores the answer in the index. Both sides must go through the
 * same normalize_title, or equal titles stop meeting.
 */
#include "retro/titles.h"

#include "runtime/text.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace vt::retro {
namespace {

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// ASCII letters and digits, and every Unicode letter or number.
bool is_alnum(UChar32 c) {
    if (c < 0x80) return text::is_ascii_alnum(c);
    return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

// Calls fn(code point, its bytes) for each character; an invalid sequence counts as U+FFFD.
template <class Fn> void each_char(std::string_view text, Fn fn) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        const std::int32_t start = i;
        UChar32 c = 0;
        // Moves i past the character even when the sequence is broken, which gives a negative c;
        // fn then still gets the original bytes.
        U8_NEXT(bytes, i, length, c);
        if (c < 0) c = 0xFFFD;
        fn(c, text.substr(std::size_t(start), std::size_t(i - start)));
    }
}

// The full lower-case form of one character (several characters for some), appended to out.
void append_lower(std::string& out, UChar32 c, std::string_view bytes) {
    if (c < 0x80) {
        out += text::ascii_lower(static_cast<char>(c));
        return;
    }
    out += text::lower(bytes);
}

// The words are views into text, which must outlive them; runs of blanks give no empty words.
std::vector<std::string_view> split_blanks(std::string_view text) {
    std::vector<std::string_view> words;
    while (!text.empty()) {
        const auto start = text.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        text.remove_prefix(start);
        const auto end = text.find(' ');
        words.push_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end);
    }
    return words;
}

bool all_digits(std::string_view word) {
    return !word.empty() &&
           std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The digit words, sorted and joined by blanks: two titles with other numbers never match.
template <class Words> std::string number_signature(const Words& words) {
    // The words sort as text and duplicates stay: "2" and "10" give "10 2 " in either order. A
    // title without digit words has the empty signature.
    std::vector<std::string_view> numbers;
    for (const auto& w : words)
        if (all_digits(w)) numbers.emplace_back(w);
    std::sort(numbers.begin(), numbers.end());
    std::string out;
    for (auto n : numbers) {
        out += n;
        out += ' ';
    }
    return out;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::u32string code_points(std::string_view text) {
    std::u32string out;
    each_char(text, [&](UChar32 c, std::string_view) { out.push_back(char32_t(c)); });
    return out;
}

// One replacement (equal lengths) or one insertion into the shorter.
template <class S> bool one_edit(const S& a, const S& b) {
    // Expects two different sequences, because the step past the first mismatch would leave the
    // range on equal ones. "zelda" and "zelta" part at 3 and agree after it; "sonic" and "sonics"
    // part at 5 with nothing left to compare. Two swapped letters count as two edits and fail.
    const S& shorter = a.size() <= b.size() ? a : b;
    const S& longer = a.size() <= b.size() ? b : a;
    if (longer.size() - shorter.size() >= 2) return false;
    std::size_t i = 0;
    while (i < shorter.size() && shorter[i] == longer[i])
        ++i;
    if (shorter.size() == longer.size())
        return std::equal(shorter.begin() + std::ptrdiff_t(i) + 1, shorter.end(),
                          longer.begin() + std::ptrdiff_t(i) + 1);
    return std::equal(shorter.begin() + std::ptrdiff_t(i), shorter.end(),
                      longer.begin() + std::ptrdiff_t(i) + 1);
}

// The score of two titles already split into words, their numbers known to agree.
template <class A, class B> double words_similarity(const A& a, const B& b) {
    if (a.empty() || b.empty()) return 0;
    // Each word of a takes the first free match in b, so a repeated word counts only as often as
    // both titles have it.
    std::vector<bool> taken(b.size(), false);
    std::size_t m = 0;
    for (const auto& wa : a)
        for (std::size_t j = 0; j < b.size(); ++j)
            if (!taken[j] && words_match(wa, b[j])) {
                taken[j] = true;
                ++m;
                break;
            }
    const std::size_t na = a.size(), nb = b.size();
    double score = 2.0 * double(m) / double(na + nb);
    const std::size_t least = std::min(na, nb);
    // Lifts a title whose words all appear in a longer one: 2 words against 5 score 4/7, about
    // 0.57, but get 0.9 - 0.03 = 0.87 here. A single shared word isn't enough, so "tetris" against
    // "tetris attack" stays at 0.67, below the 0.8 a match needs.
    if (least >= 2 && m == least && words_match(a.front(), b.front()))
        score = std::max(score, 0.9 - 0.01 * double(std::max(na, nb) - m));
    return score;
}

// Left unclosed so that "(beta 1)" and "[b1]" count too, and in lower case because the name is
// lowered before the search.
constexpr std::string_view kTags[] = {"(beta", "(proto",  "(demo", "(sample",
                                      "(unl",  "(pirate", "(hack", "[b"};

// The length in front keeps pairs apart: "ab" with "c" gives "2:abc", "a" with "bc" gives "1:abc".
std::string cache_key(std::string_view primary, std::string_view title) {
    std::string key = std::to_string(primary.size());
    key += ':';
    key += primary;
    key += title;
    return key;
}

} // namespace

std::string normalize_title(std::string_view text) {
    std::string lowered =
        text::lower(text.substr(0, std::min(text.find_first_of("(["), text.size())));
    // Both replacements need the lowered text and must come before the split, which drops "&" and
    // commas. "Legend of Zelda, The" and "The Legend of Zelda" thus both end as "legend of zelda".
    replace_all(lowered, "&", " and ");
    replace_all(lowered, ", the", " ");
    std::vector<std::string> words;
    std::string word;
    each_char(lowered, [&](UChar32 c, std::string_view bytes) {
        if (is_alnum(c)) {
            word += bytes;
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    });
    if (!word.empty()) words.push_back(std::move(word));

    static constexpr std::pair<std::string_view, std::string_view> kNumerals[] = {
        {"ii", "2"},  {"iii", "3"},  {"iv", "4"}, {"vi", "6"},
        {"vii", "7"}, {"viii", "8"}, {"ix", "9"}};
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string_view w = words[i];
        if (i == 0 && w == "the") continue;
        for (const auto& [numeral, number] : kNumerals)
            if (w == numeral) w = number;
        // A lone "v" or "x" is read as a number only at the end of a longer title: "Mega Man X"
        // becomes "mega man 10", while "X-Men" keeps its "x".
        if (i + 1 == words.size() && i != 0) {
            if (w == "v") w = "5";
            if (w == "x") w = "10";
        }
        if (!out.empty()) out += ' ';
        out += w;
    }
    return out;
}

bool words_match(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // Short words must be equal, since one edit would turn many into another word. The limit
    // counts bytes, but non-ASCII words are compared by code point, so "pokémon" and "pokemon" are
    // one replacement apart.
    if (a.size() < 5 || b.size() < 5) return false;
    if (is_ascii(a) && is_ascii(b)) return one_edit(a, b);
    return one_edit(code_points(a), code_points(b));
}

double title_similarity(std::string_view a, std::string_view b) {
    const auto wa = split_blanks(a);
    const auto wb = split_blanks(b);
    if (wa.empty() || wb.empty()) return 0;
    // Without this check "street fighter" and "street fighter 2" would score 0.89.
    if (number_signature(wa) != number_signature(wb)) return 0;
    return words_similarity(wa, wb);
}

RomRank rank_rom_name(std::string_view name) {
    const std::string lowered = text::lower(name);
    const auto holds = [&](std::string_view part) {
        return lowered.find(part) != std::string::npos;
    };
    RomRank rank;
    // The first hit decides, so a name with several region tags gets the lowest number. The
    // bracket belongs to the pattern: "(USA, Europe)" is 0, but "(Japan, USA)" is 3.
    if (holds("(usa"))
        rank.region = 0;
    else if (holds("(world") || holds("(canada"))
        rank.region = 1;
    else if (holds("(europe"))
        rank.region = 2;
    else if (holds("(japan"))
        rank.region = 3;
    rank.tagged = std::any_of(std::begin(kTags), std::end(kTags), holds);
    rank.length = name.size();
    return rank;
}

std::vector<std::pair<double, std::string>>
find_similar_title(const std::vector<std::string>& names, std::string_view key) {
    std::vector<std::pair<double, std::string>> out;
    for (const auto& name : names) {
        // Only name is normalised here, so key must already be; the results keep the order of
        // names and aren't sorted by score.
        const double score = title_similarity(key, normalize_title(name));
        if (score > 0.4) out.emplace_back(score, name);
    }
    return out;
}

std::shared_ptr<const NameIndex> build_name_index(std::vector<std::string> names) {
    auto index = std::make_shared<NameIndex>();
    index->names = std::move(names);
    index->name_set.reserve(index->names.size());
    std::unordered_map<std::string, std::size_t> slots; // key -> position in keys
    std::vector<RomRank> best_rank;
    for (std::size_t i = 0; i < index->names.size(); ++i) {
        const std::string& name = index->names[i];
        index->name_set.insert(name);
        const RomRank rank = rank_rom_name(name);
        // Names with the same key share one entry, and best_rank runs parallel to keys. Only a
        // strictly better rank replaces the entry's name, so the earlier one wins a tie.
        auto [it, added] = slots.try_emplace(normalize_title(name), index->keys.size());
        if (added) {
            NameIndex::Key entry;
            entry.key = it->first;
            for (auto w : split_blanks(entry.key))
                entry.words.emplace_back(w);
            entry.best = i;
            index->keys.push_back(std::move(entry));
            best_rank.push_back(rank);
        } else if (rank < best_rank[it->second]) {
            best_rank[it->second] = rank;
            index->keys[it->second].best = i;
        }
    }
    // The views point into keys, which no longer grows.
    index->by_key.reserve(index->keys.size());
    for (std::size_t k = 0; k < index->keys.size(); ++k) {
        index->by_key.emplace(index->keys[k].key, k);
        index->by_numbers[number_signature(index->keys[k].words)].push_back(k);
    }
    return index;
}

std::optional<std::string> match_name_in_index(const NameIndex& index, std::string_view primary,
                                               std::string_view title) {
    const std::string key = cache_key(primary, title);
    {
        // The lock isn't held during the search, so two threads may work out the same pair; both
        // reach the same answer, and emplace keeps the first. A failed search is stored as well.
        std::lock_guard guard(index.cache_lock);
        if (auto it = index.cache.find(key); it != index.cache.end()) return it->second;
    }
    std::optional<std::string> answer;
    const std::string texts[] = {normalize_title(primary), normalize_title(title)};
    if (index.name_set.contains(primary)) {
        answer = std::string(primary);
    } else {
        // The primary text goes first, so the title's key counts only when the primary's isn't in
        // the index.
        for (const auto& normalised : texts)
            if (auto it = index.by_key.find(normalised); it != index.by_key.end()) {
                answer = index.names[index.keys[it->second].best];
                break;
            }
    }
    if (!answer) {
        const NameIndex::Key* best = nullptr;
        double best_score = 0;
        for (const auto& normalised : texts) {
            // The address tells the second text from the first; an equal second text would only
            // repeat the search.
            if (normalised.empty() || (&normalised != texts && normalised == texts[0])) continue;
            const auto words = split_blanks(normalised);
            // Taking just the group with equal numbers meets the condition words_similarity relies
            // on and spares scoring the other keys.
            const auto group = index.by_numbers.find(number_signature(words));
            if (group == index.by_numbers.end()) continue;
            for (const std::size_t k : group->second) {
                const auto& candidate = index.keys[k];
                const double score = words_similarity(words, candidate.words);
                // At equal scores the earlier candidate stays, which favours the primary text over
                // the title.
                if (score >= 0.8 && (!best || score > best_score)) {
                    best = &candidate;
                    best_score = score;
                }
            }
        }
        if (best) answer = index.names[best->best];
    }
    std::lock_guard guard(index.cache_lock);
    index.cache.emplace(key, answer);
    return answer;
}

} // namespace vt::retro

namespace vt::rdb {

// Joins the letters and digits outside brackets without blanks: "Sonic & Knuckles (World)" gives
// "sonicknuckles". Unlike normalize_title it keeps articles and Roman numerals.
std::string name_key(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    int depth = 0;
    retro::each_char(text, [&](UChar32 c, std::string_view bytes) {
        if (c == '(' || c == '[') {
            ++depth;
        } else if (c == ')' || c == ']') {
            // A stray closing bracket leaves the depth at 0; an opening one that is never closed
            // drops the rest of the text.
            depth = std::max(0, depth - 1);
        } else if (depth == 0 && retro::is_alnum(c)) {
            retro::append_lower(out, c, bytes);
        }
    });
    return out;
}

} // namespace vt::rdb
