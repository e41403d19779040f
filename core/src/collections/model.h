// What collections are made of: the sources a folder gathers its titles from, the folders and
// the rails (one collection each) as the core keeps them after reading a collections file or
// building the built-in ones.
#pragma once

#include "runtime/headers.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vt::collections {

struct AddonCatalog {
    std::string type;
    std::string catalog_id;
    std::optional<std::string> addon_id;
    std::optional<std::string> genre;
};
struct TraktList {
    std::string list_id; // never "0"
};
struct MdblistList {
    std::string slug;
};
struct TmdbCollection {
    std::int64_t id = 0;
};
struct TmdbList {
    std::int64_t id = 0;
};
struct TmdbDiscover {
    Headers params; // sent first, in this order
    std::optional<std::string> sort;
    bool series = false;
};
struct TmdbPerson {
    std::int64_t id = 0;
    bool directed = false; // the films the person directed, else the acting credits
    bool series = false;
};
// Named kinds: only the built-in folders use them; TMDB's search finds the id.
struct TmdbCollectionNamed {
    std::string name;
};
struct TmdbCompanyNamed {
    std::string name;
    std::optional<std::string> sort;
};
struct TmdbKeywordNamed {
    std::string name;
    std::optional<std::string> sort;
};
struct TmdbDirectorNamed {
    std::string name;
};

using CollectionSource = std::variant<AddonCatalog, TraktList, MdblistList, TmdbCollection,
                                      TmdbList, TmdbDiscover, TmdbPerson, TmdbCollectionNamed,
                                      TmdbCompanyNamed, TmdbKeywordNamed, TmdbDirectorNamed>;

struct CollectionFolder {
    std::string key; // the folder's identity in every command
    std::string title;
    std::vector<CollectionSource> sources; // at least one
    std::optional<std::string> cover;
    std::optional<std::string> description;
    bool poster = false;
};

struct CollectionRail {
    std::string key;
    std::string title; // may be empty for an imported collection
    std::vector<CollectionFolder> folders;
    std::optional<std::string> pack; // none for the built-in rails
};

} // namespace vt::collections
