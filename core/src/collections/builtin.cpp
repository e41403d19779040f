// The two built-in rails. Every folder has one TMDB source found by name, so they show only
// while a TMDB key is stored.
#include "collections/file.h"

#include <string_view>

namespace vt::collections {
namespace {

// One folder of the franchise rail. The views point at string literals, so they stay valid for the
// whole run.
struct Franchise {
    std::string_view slug;
    std::string_view title;
    std::string_view description;
    std::string_view collection; // the TMDB collection's name
};

// Table order is the order of folders on the rail. A slug must be unique across this table and
// kStudios, because both give keys of the form "b-" plus slug, and item lists and covers are
// stored by that key.
constexpr Franchise kFranchises[] = {
    {"harry-potter", "Harry Potter", "Every film in the Wizarding World of Harry Potter.",
     "Harry Potter Collection"},
    {"star-wars", "Star Wars", "The Skywalker saga, film by film.", "Star Wars Collection"},
    {"lotr", "The Lord of the Rings", "Peter Jackson's journey through Middle-earth.",
     "The Lord of the Rings Collection"},
    {"hobbit", "The Hobbit", "There and back again, in three films.", "The Hobbit Collection"},
    {"bond", "James Bond", "007, from Dr. No onwards.", "James Bond Collection"},
    {"mission-impossible", "Mission: Impossible", "Ethan Hunt's impossible missions.",
     "Mission: Impossible Collection"},
    {"john-wick", "John Wick", "The Baba Yaga, in order.", "John Wick Collection"},
    {"fast-furious", "Fast & Furious", "Family, cars and physics-optional stunts.",
     "The Fast and the Furious Collection"},
    {"jurassic", "Jurassic Park", "Life finds a way, again and again.", "Jurassic Park Collection"},
    {"matrix", "The Matrix", "Red pill or blue pill.", "The Matrix Collection"},
    {"indiana-jones", "Indiana Jones", "Fortune and glory.", "Indiana Jones Collection"},
    {"back-to-the-future", "Back to the Future", "Great Scott!", "Back to the Future Collection"},
    {"pirates", "Pirates of the Caribbean", "Captain Jack Sparrow's voyages.",
     "Pirates of the Caribbean Collection"},
    {"hunger-games", "The Hunger Games", "May the odds be ever in your favour.",
     "The Hunger Games Collection"},
    {"toy-story", "Toy Story", "To infinity and beyond.", "Toy Story Collection"},
    {"alien", "Alien", "In space no one can hear you scream.", "Alien Collection"},
};

// Selects which kind of named source studio_source builds.
enum class Found { keyword, company, director };

// One folder of the studio rail. The name is what gets searched, so it can differ from the title
// shown: the folder "Blumhouse" searches for "Blumhouse Productions".
struct Studio {
    std::string_view slug;
    std::string_view title;
    std::string_view description;
    Found kind;
    std::string_view name; // searched on TMDB
    std::string_view sort; // empty: none
};

// TMDB sort values: the first puts the oldest film first, the second the most popular.
constexpr std::string_view kByDate = "primary_release_date.asc";
constexpr std::string_view kByPopularity = "popularity.desc";

// The sort is only used for keyword and company entries. A director entry leaves it empty, since
// its source takes a name alone.
constexpr Studio kStudios[] = {
    {"mcu", "Marvel Cinematic Universe", "The MCU films in release order.", Found::keyword,
     "marvel cinematic universe (mcu)", kByDate},
    {"ghibli", "Studio Ghibli", "Hayao Miyazaki, Isao Takahata and friends.", Found::company,
     "Studio Ghibli", kByDate},
    {"pixar", "Pixar", "Every Pixar feature.", Found::company, "Pixar", kByDate},
    {"disney-animation", "Disney Animation", "Walt Disney Animation Studios' features.",
     Found::company, "Walt Disney Animation Studios", kByPopularity},
    {"dreamworks", "DreamWorks Animation", "Shrek, dragons and penguins.", Found::company,
     "DreamWorks Animation", kByPopularity},
    {"a24", "A24", "The indie studio's best-loved films.", Found::company, "A24", kByPopularity},
    {"blumhouse", "Blumhouse", "Low budgets, big scares.", Found::company, "Blumhouse Productions",
     kByPopularity},
    {"nolan", "Christopher Nolan", "Films directed by Christopher Nolan.", Found::director,
     "Christopher Nolan", ""},
};

// Copies the views into owned strings and gives the folder exactly one source. No cover is set,
// which is what makes handle_list look one up.
CollectionFolder builtin_folder(std::string_view slug, std::string_view title,
                                std::string_view description, CollectionSource source) {
    CollectionFolder folder;
    // The slug "lotr" gives the key "b-lotr". Renaming a slug therefore changes the id by which
    // the folder is opened.
    folder.key = "b-" + std::string(slug);
    folder.title = std::string(title);
    folder.description = std::string(description);
    folder.sources.push_back(std::move(source));
    return folder;
}

CollectionSource studio_source(const Studio& s) {
    std::optional<std::string> sort;
    // An empty sort becomes an absent one, so the source doesn't carry an empty string as its
    // order.
    if (!s.sort.empty()) sort = std::string(s.sort);
    switch (s.kind) {
    case Found::keyword:
        return TmdbKeywordNamed{std::string(s.name), std::move(sort)};
    case Found::company:
        return TmdbCompanyNamed{std::string(s.name), std::move(sort)};
    case Found::director:
        // Leaves the switch for the return below it, so that the function returns a source on
        // every path.
        break;
    }
    return TmdbDirectorNamed{std::string(s.name)};
}

} // namespace

std::vector<CollectionRail> builtin_packs() {
    // Both built-in rails carry no pack id. handle_list tells them from imported rails by this,
    // and drops rails without a pack while no TMDB key is stored.
    CollectionRail franchises{"b-franchises", "Franchises", {}, std::nullopt};
    for (const auto& f : kFranchises)
        franchises.folders.push_back(builtin_folder(
            f.slug, f.title, f.description, TmdbCollectionNamed{std::string(f.collection)}));
    CollectionRail studios{"b-studios", "Studios & universes", {}, std::nullopt};
    for (const auto& s : kStudios)
        studios.folders.push_back(builtin_folder(s.slug, s.title, s.description, studio_source(s)));
    // The rails are moved in one by one, because a braced initializer list has const elements and
    // would copy each rail with all its folders.
    std::vector<CollectionRail> rails;
    rails.push_back(std::move(franchises));
    rails.push_back(std::move(studios));
    return rails;
}

} // namespace vt::collections
