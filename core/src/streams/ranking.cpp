/*
 * Decides which streams fit a wanted video and in what order they should be tried. Each stream
 * text gets a match level from level_of; level and traits become Keys, and order_candidates sorts
 * by size cap, quality filter and keys. Two routes use these rules: rank_streams parses the
 * streams itself, while stream_facts does the parsing beforehand so that rank_places and
 * best_place can work from facts alone. Both routes should give the same order, so a change to the
 * playable test, the keys or the filter has to reach both.
 */
#include "streams/ranking.h"

#include "dispatch/args.h"
#include "runtime/lenient.h"
#include "runtime/text.h"
#include "streams/patterns.h"
#include "streams/rows.h"
#include "streams/text.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

namespace vt::streams::ranking {
namespace {

constexpr std::array<std::string_view, 4> kAnimePrefixes = {"kitsu:", "mal:", "anilist:", "anidb:"};
constexpr std::array<std::string_view, 13> kStopWords = {
    "a", "an", "of", "in", "on", "to", "the", "and", "part", "cour", "final", "season", "series"};

// The colon is part of each prefix and case counts: "mal:21:5" is an anime id, "mal21" is not.
bool anime_id(std::string_view id) {
    return std::any_of(kAnimePrefixes.begin(), kAnimePrefixes.end(),
                       [&](auto p) { return id.starts_with(p); });
}

bool ascii_digits(std::string_view w) {
    return !w.empty() &&
           std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// «1st», «22nd», «10th»: three or more characters, ASCII digits then the suffix.
bool ordinal(std::string_view w) {
    // Keeps the substr below in range and refuses a bare "st" or "th", which has no number before
    // it.
    if (w.size() < 3) return false;
    auto suffix = w.substr(w.size() - 2);
    bool known = suffix == "st" || suffix == "nd" || suffix == "rd" || suffix == "th";
    return known && ascii_digits(w.substr(0, w.size() - 2));
}

// The words of a wanted title that a release name must carry, made once per ranking.
std::vector<std::string> title_words(const std::string& name) {
    auto all = words(name);
    std::vector<std::string> kept;
    for (const auto& w : all) {
        bool stop = std::find(kStopWords.begin(), kStopWords.end(), w) != kStopWords.end();
        if (!stop && !ascii_digits(w) && !ordinal(w)) kept.push_back(w);
    }
    // A title made only of dropped words keeps them all: "1917" has nothing but a digit word and
    // would otherwise leave nothing to match on.
    return kept.empty() ? all : kept;
}

struct TitleMatch {
    bool matches = true;
    bool none_found = true;
};

// At least 60 percent of the title words must occur in the text, counted in whole numbers: 2 of 3
// passes (20 >= 18), 1 of 3 does not (10 >= 18). An empty word list gives matches and none_found
// both true, which is why level_of tests k before it trusts none_found.
TitleMatch title_match(const std::vector<std::string>& k, std::string_view stream_text) {
    std::string lowered = text::lower(stream_text);
    auto w = word_views(lowered);
    std::size_t t = 0;
    for (const auto& word : k)
        if (std::find(w.begin(), w.end(), word) != w.end()) ++t;
    return {10 * t >= 6 * k.size(), t == 0};
}

template <class T> bool contains(const std::vector<T>& list, const T& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The match level over a stream text, with the title words made already. The title match is
// worked out only on the branches that ask for it.
std::int32_t level_of(regex::Subject text, const WantedVideo& wanted,
                      const std::vector<std::string>& k) {
    // Filled at the first call of title() and reused after that, so a text settled without its
    // title never pays for the word search.
    std::optional<TitleMatch> tm;
    auto title = [&]() -> const TitleMatch& {
        if (!tm) tm = title_match(k, text.text());
        return *tm;
    };
    if (wanted.episode) {
        const std::int32_t e = *wanted.episode;
        // A season and episode pair in the text settles the level by itself; loose episode numbers
        // and years are looked at only when there is none. Without a wanted season, the episode
        // half of a pair is enough.
        auto pairs = episode_pairs(text);
        if (!pairs.empty()) {
            bool hit = wanted.season ? contains(pairs, std::pair{*wanted.season, e})
                                     : std::any_of(pairs.begin(), pairs.end(),
                                                   [&](auto& p) { return p.second == e; });
            if (hit) return title().matches ? 2 : 0;
            // The text names other episodes only. An anime id still keeps level 1 if the title
            // matches: with episode 28 wanted, "S02E03" stays as a weaker candidate. For other ids
            // it is dropped.
            return title().matches && wanted.anime ? 1 : 0;
        }
        auto numbers = episode_numbers(text);
        // A bare number is weaker evidence than a pair, so it reaches level 2 only together with
        // the title; a mismatch falls through to the year test instead of giving 0.
        if (contains(numbers, e) && title().matches) return 2;
        // A text without a year stays at level 1 even if neither number nor title fits. With a
        // year, it needs some episode number or a matching title to stay.
        if (!patterns().year.found_in(text)) return 1;
        return !numbers.empty() || title().matches ? 1 : 0;
    }
    auto ys = years(text);
    // No episode is wanted, so the year decides. One year of difference is allowed: for 2019, a
    // text with 2020 gets level 2 with the title and 1 without it, while a text whose only year is
    // 2021 gets 0 whatever its title.
    if (wanted.year && !ys.empty()) {
        std::int64_t want = *wanted.year;
        bool near = std::any_of(ys.begin(), ys.end(),
                                [&](std::int32_t y) { return std::llabs(y - want) <= 1; });
        return near ? 1 + (title().matches ? 1 : 0) : 0;
    }
    // Reached when the wanted year or the text's year is missing. Only a text that has a year and
    // shares no word with the title is dropped; too little information keeps level 1.
    return !k.empty() && title().none_found && !ys.empty() ? 0 : 1;
}

// The keys of the ranked order, in their order.
struct Keys {
    std::int32_t level;
    bool uncached;
    std::uint32_t language;
    // Counts in the order only when the graphics hardware does not decode AV1.
    bool av1;
    bool direct;
    std::uint32_t resolution;
    std::optional<std::int64_t> size;
};

bool direct(const addons::Stream& s) {
    return (s.url && !vt::text::is_blank(*s.url)) || (s.debrid && s.debrid->cached == true);
}

// An unknown resolution becomes 0 and so sorts behind every known one. The overload for
// StreamFacts must fill the same keys, its link and cachedMark together standing for direct().
Keys keys_of(const StreamTraits& t, const addons::Stream& s, std::int32_t level) {
    return {level, t.uncached, t.language, t.av1, direct(s), t.resolution.value_or(0), t.size};
}

Keys keys_of(const StreamFacts& f) {
    const auto& t = f.traits;
    return {f.matchLevel,
            t.uncached,
            t.language,
            t.av1,
            f.link || f.cachedMark,
            t.resolution.value_or(0),
            t.size};
}

// less: a first.
std::weak_ordering compare_keys(const Keys& a, const Keys& b, bool av1_hardware) {
    // The first key that differs decides. Operands are swapped where the higher value goes first;
    // uncached and av1 keep their order because false sorts before true.
    if (a.level != b.level) return b.level <=> a.level;
    if (a.uncached != b.uncached) return a.uncached <=> b.uncached;
    if (a.language != b.language) return b.language <=> a.language;
    if (!av1_hardware && a.av1 != b.av1) return a.av1 <=> b.av1;
    if (a.direct != b.direct) return b.direct <=> a.direct;
    if (a.resolution != b.resolution) return b.resolution <=> a.resolution;
    // A known size goes before an unknown one, then the larger before the smaller. After this line
    // both sizes are present or both absent, so testing a.size is enough for reading b.size.
    if (a.size.has_value() != b.size.has_value()) return b.size.has_value() <=> a.size.has_value();
    if (a.size && *a.size != *b.size) return *b.size <=> *a.size;
    return std::weak_ordering::equivalent;
}

// Smallest first, the reverse of the size rule in compare_keys, because this order serves the
// streams above the cap.
std::weak_ordering compare_sizes(const std::optional<std::int64_t>& a,
                                 const std::optional<std::int64_t>& b) {
    if (a.has_value() != b.has_value())
        return b.has_value() <=> a.has_value(); // unknown is largest
    if (!a) return std::weak_ordering::equivalent;
    return *a <=> *b;
}

bool outside(const StreamTraits& t, const play::QualityFilter& f) {
    // The comparison is made in 64 signed bits, since a negative maxQuality compared as unsigned
    // would turn into a huge limit. An unknown resolution counts as 0 and passes any limit that is
    // not negative.
    if (static_cast<std::int64_t>(t.resolution.value_or(0)) > f.maxQuality) return true;
    // Dolby Vision settles the question before HDR is looked at: a stream with both marks is
    // inside when dolbyVision is on even if hdr is off, and outside when dolbyVision is off even
    // if hdr is on.
    if (t.dolbyVision) return !f.dolbyVision;
    return t.hdr && !f.hdr;
}

// A size exactly at the cap is allowed, and an unknown size never counts as above it.
bool above_cap(const StreamTraits& t) {
    return t.size && *t.size > kSizeCap;
}

// A candidate while it is sorted: the copies are made only for the result.
struct Candidate {
    // Positions in the caller's answers: the add-on's answer, then the stream within it. They hold
    // only while those lists stay unchanged.
    std::size_t answer;
    std::size_t index;
    StreamTraits traits;
    Keys keys;
};

// Orders the candidates by the size cap, the quality filter and the keys, dropping those above
// the cap unless all are; true when all are (and so stay, smallest first).
bool order_candidates(std::vector<Candidate>& candidates, const play::QualityFilter& filter) {
    // all_of is true for an empty list, so both callers return before this when they have no
    // candidates.
    bool all_above = std::all_of(candidates.begin(), candidates.end(),
                                 [](auto& c) { return above_cap(c.traits); });
    if (all_above) {
        std::stable_sort(candidates.begin(), candidates.end(), [](auto& a, auto& b) {
            return compare_sizes(a.traits.size, b.traits.size) < 0;
        });
        return true;
    }
    // Erasing has to come before the partition, because it would invalidate the first_outside
    // iterator.
    std::erase_if(candidates, [](auto& c) { return above_cap(c.traits); });
    // The two parts are sorted separately, so a stream outside the filter comes after every one
    // inside it, even with a higher match level. Stable steps throughout leave equal streams in
    // the order of the answers.
    auto first_outside = std::stable_partition(candidates.begin(), candidates.end(),
                                               [&](auto& c) { return !outside(c.traits, filter); });
    auto before = [&](auto& a, auto& b) {
        return compare_keys(a.keys, b.keys, filter.av1Hardware) < 0;
    };
    std::stable_sort(candidates.begin(), first_outside, before);
    std::stable_sort(first_outside, candidates.end(), before);
    return false;
}

// The anime text of a stream: title, description and file name, those present.
std::string anime_text(const addons::Stream& s) {
    std::string text;
    for (const auto& piece : {s.title, s.description, text::hint_text(s, "filename")}) {
        if (!piece) continue;
        // The space keeps the end of one piece and the start of the next from joining into one
        // word, which would defeat the word boundaries of the anime pattern.
        if (!text.empty()) text += ' ';
        text += *piece;
    }
    return text;
}

// Only the title's genres are lower-cased, so the genre passed in must be lower-case already.
bool has_genre(const media::MetaPreview* title, std::string_view genre) {
    return title && title->genres &&
           std::any_of(title->genres->begin(), title->genres->end(),
                       [&](const std::string& g) { return text::lower(g) == genre; });
}

bool anime_by_title(const media::MetaPreview* title, std::string_view video_id) {
    return anime_id(video_id) || (title && anime_id(title->id)) || has_genre(title, "anime");
}

// j playable streams' anime texts, o of them naming an anime group.
bool anime_by_texts(const media::MetaPreview* title, std::size_t j, std::size_t o) {
    // Without this, 5 * 0 >= 0 would make every title with no playable stream an anime.
    if (j == 0) return false;
    if (has_genre(title, "animation")) return o >= 1;
    // Three hits are enough among any number of streams, otherwise one in five: 1 of 5 passes (5
    // >= 5), 2 of 11 does not (10 >= 11).
    return o >= 3 || 5 * o >= j;
}

} // namespace

WantedVideo wanted_video(const media::MetaPreview& title, std::string_view video_id) {
    WantedVideo w;
    w.name = title.name;
    if (title.releaseInfo)
        if (auto release = lenient::value_text(*title.releaseInfo))
            w.year =
                text::with_subject(*release, [](regex::Subject t) -> std::optional<std::int32_t> {
                    // The first year in the release text is taken, so "2019-2022" gives 2019.
                    auto m = patterns().plain_year.search(t);
                    return m ? text::read_i32(m->whole()) : std::nullopt;
                });
    std::vector<std::string_view> pieces;
    // Splits the id at each colon and keeps empty pieces, so the pieces keep their positions when
    // a part is blank.
    for (std::size_t at = 0;;) {
        auto colon = video_id.find(':', at);
        pieces.push_back(video_id.substr(
            at, colon == std::string_view::npos ? std::string_view::npos : colon - at));
        if (colon == std::string_view::npos) break;
        at = colon + 1;
    }
    // "tt123:2:5" gives season 2 and episode 5, while "kitsu:77:12" gives episode 12 and no
    // season. With fewer than three pieces no episode is set, and level_of then goes by the year.
    if (pieces.size() >= 3) {
        if (pieces[0].size() >= 2 && pieces[0].starts_with("tt")) {
            w.season = text::read_i32(pieces[1]);
            w.episode = text::read_i32(pieces[2]);
        } else {
            w.episode = text::read_i32(pieces.back());
        }
    }
    w.anime = anime_id(video_id);
    return w;
}

std::int32_t match_level(const addons::Stream& stream, const std::optional<WantedVideo>& wanted) {
    // With no wanted video there is nothing to compare; 1 keeps the stream in the ranking without
    // favouring it.
    if (!wanted) return 1;
    std::string text = stream_text(stream);
    return level_of(regex::Subject::of(text), *wanted, title_words(wanted->name));
}

StreamFacts stream_facts(const addons::Stream& stream, const std::optional<WantedVideo>& wanted) {
    StreamFacts facts;
    // Must stay alive and unchanged while subject is in use, since subject reads these bytes
    // without a copy. Level and traits both read this one subject.
    std::string text = stream_text(stream);
    regex::Subject subject = regex::Subject::of(text); // valid already: no copy
    if (wanted) facts.matchLevel = level_of(subject, *wanted, title_words(wanted->name));
    facts.traits = parse_stream(stream, subject);
    facts.animeText = names_anime_group(anime_text(stream));
    const auto present = [](const std::optional<std::string>& t) {
        return t && !vt::text::is_blank(*t);
    };
    facts.link = present(stream.url);
    // A link takes precedence over an info hash, so at most one of link, heldTorrent and
    // engineTorrent is true.
    const bool torrent = !facts.link && present(stream.infoHash);
    const bool held = stream.debrid && stream.debrid->cached != false;
    facts.heldTorrent = torrent && held;
    facts.engineTorrent = torrent && !held;
    facts.cachedMark = stream.debrid && stream.debrid->cached == true;
    return facts;
}

// The setting is applied here and not stored in the facts, so the same facts serve either value of
// torrent_direct.
bool playable(const StreamFacts& f, bool torrent_direct) {
    return f.link || f.heldTorrent || (f.engineTorrent && torrent_direct);
}

bool is_anime(const media::MetaPreview* title, std::string_view video_id,
              std::span<const addons::Stream> streams, bool torrent_direct) {
    if (anime_by_title(title, video_id)) return true;
    std::size_t j = 0, o = 0;
    for (const auto& s : streams) {
        // Streams that cannot play are left out of both counts, so they do not dilute the
        // one-in-five share.
        if (!play::is_playable(s, torrent_direct)) continue;
        ++j;
        if (names_anime_group(anime_text(s))) ++o;
    }
    return anime_by_texts(title, j, o);
}

bool is_anime(const media::MetaPreview* title, std::string_view video_id,
              std::span<const FactsAnswer> answers, bool torrent_direct) {
    if (anime_by_title(title, video_id)) return true;
    std::size_t j = 0, o = 0;
    for (const auto& a : answers)
        for (const auto& f : a.facts) {
            if (!playable(f, torrent_direct)) continue;
            ++j;
            if (f.animeText) ++o;
        }
    return anime_by_texts(title, j, o);
}

std::vector<RankedStream> rank_streams(std::span<const AddonAnswer> answers,
                                       const play::QualityFilter& filter,
                                       const std::optional<WantedVideo>& wanted, bool anime,
                                       bool torrent_direct) {
    std::vector<std::string> k;
    if (wanted) k = title_words(wanted->name);
    std::vector<Candidate> candidates;
    for (std::size_t a = 0; a < answers.size(); ++a) {
        for (std::size_t i = 0; i < answers[a].streams.size(); ++i) {
            const auto& s = answers[a].streams[i];
            if (!play::is_playable(s, torrent_direct)) continue;
            std::string text = stream_text(s);
            regex::Subject subject = regex::Subject::of(text); // valid already: no copy
            std::int32_t level = wanted ? level_of(subject, *wanted, k) : 1;
            // Dropping a mismatch before parse_stream spares the parsing of its traits.
            if (level <= 0) continue;
            StreamTraits traits = parse_stream(s, subject);
            // For anime only streams with the dub trait stay, so the result can be empty even
            // though streams matched.
            if (anime && !traits.dub) continue;
            candidates.push_back({a, i, traits, keys_of(traits, s, level)});
        }
    }
    std::vector<RankedStream> out;
    if (candidates.empty()) return out;
    const bool over_cap = order_candidates(candidates, filter);
    out.reserve(candidates.size());
    for (const auto& c : candidates)
        out.push_back(RankedStream{c.traits, answers[c.answer].addonName,
                                   answers[c.answer].streams[c.index], c.index, c.keys.level,
                                   over_cap});
    return out;
}

std::vector<RankedPlace> rank_places(std::span<const FactsAnswer> answers,
                                     const play::QualityFilter& filter, bool anime,
                                     bool torrent_direct) {
    std::vector<Candidate> candidates;
    for (std::size_t a = 0; a < answers.size(); ++a)
        for (std::size_t i = 0; i < answers[a].facts.size(); ++i) {
            const auto& f = answers[a].facts[i];
            // The same three tests as in rank_streams, answered from the facts; the place returned
            // is valid only for this set of answers.
            if (!playable(f, torrent_direct) || f.matchLevel <= 0 || (anime && !f.traits.dub))
                continue;
            candidates.push_back({a, i, f.traits, keys_of(f)});
        }
    std::vector<RankedPlace> out;
    if (candidates.empty()) return out;
    const bool over_cap = order_candidates(candidates, filter);
    out.reserve(candidates.size());
    for (const auto& c : candidates)
        out.push_back({c.answer, c.index, over_cap});
    return out;
}

// As order_candidates would order them, keeping only the first: the first smallest of those in
// the filter, else of those outside it, else (all above the cap) the first smallest in size.
std::optional<RankedPlace> best_place(std::span<const FactsAnswer> answers,
                                      const play::QualityFilter& filter, bool anime,
                                      bool torrent_direct) {
    // One pass fills three slots instead of sorting: the best inside the filter, the best beyond
    // it, and the smallest of all in case everything is above the cap.
    std::optional<Candidate> inside, beyond, smallest;
    bool all_above = true;
    const auto before = [&](const Candidate& a, const Candidate& b) {
        return compare_keys(a.keys, b.keys, filter.av1Hardware) < 0;
    };
    for (std::size_t a = 0; a < answers.size(); ++a)
        for (std::size_t i = 0; i < answers[a].facts.size(); ++i) {
            const auto& f = answers[a].facts[i];
            if (!playable(f, torrent_direct) || f.matchLevel <= 0 || (anime && !f.traits.dub))
                continue;
            const Candidate c{a, i, f.traits, keys_of(f)};
            // Strictly less, here and in before, keeps the earlier of two equal streams, as the
            // stable sorts do.
            if (!smallest || compare_sizes(c.traits.size, smallest->traits.size) < 0) smallest = c;
            if (above_cap(c.traits)) continue;
            all_above = false;
            auto& slot = outside(c.traits, filter) ? beyond : inside;
            if (!slot || before(c, *slot)) slot = c;
        }
    if (!smallest) return std::nullopt;
    if (all_above) return RankedPlace{smallest->answer, smallest->index, true};
    // One candidate at or below the cap has filled inside or beyond, so beyond holds a value
    // whenever inside is empty.
    const Candidate& best = inside ? *inside : *beyond;
    return RankedPlace{best.answer, best.index, false};
}

// Compares by keys alone; the size cap and the quality filter play no part, so the result can
// differ from the order of a ranked list when only one of the two lies outside the filter.
std::weak_ordering compare_ranked(const RankedStream& a, const RankedStream& b, bool av1_hardware) {
    return compare_keys(keys_of(a.traits, a.stream, a.matchLevel),
                        keys_of(b.traits, b.stream, b.matchLevel), av1_hardware);
}

std::weak_ordering compare_over_cap(const RankedStream& a, const RankedStream& b) {
    return compare_sizes(a.traits.size, b.traits.size);
}

} // namespace vt::streams::ranking
