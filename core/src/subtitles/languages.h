// The display names of the subtitle languages and the same-language test the subtitle list
// orders by.
#pragma once

#include <string>
#include <string_view>

namespace vt::subtitles {

// The table's name for a two- or three-letter code or "pt-br" (trimmed, any case); any other
// code trimmed, its case kept. "por" is Portuguese and "pob" Portuguese (Brazil).
std::string language_name(std::string_view code);

// Whether two codes or names stand for one language: their display names equal ignoring ASCII
// case. An empty text is no language (a text of spaces is not empty).
bool same_language(std::string_view a, std::string_view b);

} // namespace vt::subtitles
