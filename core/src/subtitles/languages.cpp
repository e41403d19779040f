/*
 * Maps language codes to display names through a fixed table and compares languages by the names
 * they map to. language_name searches the table only for texts shaped like a code and hands back
 * the rest trimmed; same_language runs both its texts through it, so a code matches its row's
 * other codes and the display name itself.
 */
#include "subtitles/languages.h"

#include "runtime/text.h"
#include "runtime/utf8.h"

#include <array>

namespace vt::subtitles {
namespace {

struct Language {
    std::string_view name;
    std::array<std::string_view, 3> codes; // unused places empty
};

// Codes must be lower case, as they are compared with lowered text, and the first row holding a
// code wins. A code of another length also needs letting through in language_name.
constexpr Language kLanguages[] = {
    {"English", {"en", "eng"}},
    {"Spanish", {"es", "spa", "spl"}},
    {"French", {"fr", "fre", "fra"}},
    {"German", {"de", "ger", "deu"}},
    {"Italian", {"it", "ita"}},
    {"Portuguese", {"pt", "por"}},
    {"Portuguese (Brazil)", {"pt-br", "pob"}},
    {"Dutch", {"nl", "dut", "nld"}},
    {"Swedish", {"sv", "swe"}},
    {"Norwegian", {"no", "nor"}},
    {"Danish", {"da", "dan"}},
    {"Finnish", {"fi", "fin"}},
    {"Polish", {"pl", "pol"}},
    {"Russian", {"ru", "rus"}},
    {"Ukrainian", {"uk", "ukr"}},
    {"Czech", {"cs", "cze", "ces"}},
    {"Hungarian", {"hu", "hun"}},
    {"Romanian", {"ro", "rum", "ron"}},
    {"Greek", {"el", "gre", "ell"}},
    {"Turkish", {"tr", "tur"}},
    {"Arabic", {"ar", "ara"}},
    {"Hebrew", {"he", "heb"}},
    {"Hindi", {"hi", "hin"}},
    {"Japanese", {"ja", "jpn"}},
    {"Korean", {"ko", "kor"}},
    {"Chinese", {"zh", "chi", "zho"}},
    {"Thai", {"th", "tha"}},
    {"Vietnamese", {"vi", "vie"}},
    {"Indonesian", {"id", "ind"}},
    {"Malay", {"ms", "may", "msa"}},
    {"Bulgarian", {"bg", "bul"}},
    {"Croatian", {"hr", "hrv"}},
    {"Serbian", {"sr", "srp"}},
    {"Slovenian", {"sl", "slv"}},
    {"Slovak", {"sk", "slo", "slk"}},
    {"Persian", {"fa", "per", "fas"}},
};

} // namespace

std::string language_name(std::string_view code) {
    const std::string_view trimmed = text::trim(code);
    const std::string lowered = text::lower(trimmed);
    const std::size_t letters = utf8::count_chars(lowered);
    if (letters == 2 || letters == 3 || lowered == "pt-br")
        for (const auto& language : kLanguages)
            for (const auto c : language.codes)
                if (!c.empty() && c == lowered) return std::string(language.name);
    return std::string(trimmed);
}

bool same_language(std::string_view a, std::string_view b) {
    // Two empty texts would otherwise give equal names and count as one language.
    if (a.empty() || b.empty()) return false;
    // "fre" and "FR" both become "French" and match; "por" and "pob" do not.
    return text::iequals(language_name(a), language_name(b));
}

} // namespace vt::subtitles
