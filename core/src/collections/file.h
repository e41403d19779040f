// Collections files: reading a document into rails and folders, with its limits and its four
// rejection sentences, the keys folders get, and the built-in rails.
#pragma once

#include "collections/model.h"
#include "runtime/json.h"

#include <tl/expected.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::collections {

inline constexpr std::size_t kMaxCollections = 100;
inline constexpr std::size_t kMaxFolders = 500;

inline constexpr std::string_view kNotCollections =
    "That isn't a collections file (it needs collections with folders).";
inline constexpr std::string_view kTooManyCollections = "That file has too many collections.";
inline constexpr std::string_view kNoReadableFolders =
    "None of its folders have sources Vantrel can read.";
inline constexpr std::string_view kTooManyFolders = "That file has too many folders.";

// A member read as text (numbers and bools as their text), trimmed; none when missing, null,
// an array, an object or blank.
std::optional<std::string> trimmed_text(const Json& object, std::string_view key);

// Lower case, every character but an ASCII letter or digit as "-", runs of "-" as one, none at
// either end; "x" when nothing is left.
std::string slug(std::string_view text);

// The collection entries of a document: an array's elements, an object's "collections" array,
// or the object itself when its "folders" is an array; none for anything else.
std::vector<Json> collections_of(const Json& document);

// One source object of a folder, or none when it names nothing that can be read.
std::optional<CollectionSource> read_source(const Json& source);

// Appends the TMDB discover parameters of a "filters" object, in their fixed order.
void fill_filters(const Json& filters, bool series, Headers& params);

// The document's rails keyed under the pack id, or one of the four rejection sentences.
tl::expected<std::vector<CollectionRail>, std::string> validate(const Json& document,
                                                                const std::string& pack_id);

// The two built-in rails, "b-franchises" and "b-studios", made afresh at each call.
std::vector<CollectionRail> builtin_packs();

std::size_t folder_count(const std::vector<CollectionRail>& rails);

} // namespace vt::collections
