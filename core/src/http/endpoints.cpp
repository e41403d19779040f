/*
 * Keeps the base addresses of the outside services in one constant table and lets the environment
 * replace each of them. address scans the table for the service and hands the row's name and
 * default to site_address, which reads the variable on every call, so nothing is cached here.
 * Addresses come back without a trailing slash, and a path that starts with "/" can be appended as
 * it is.
 */
#include "http/endpoints.h"

#include <array>
#include <cstdlib>

namespace vt::endpoints {
namespace {

using S = Service;

// The second field is the tail of the override's variable, so TMDB is replaced through
// VANTREL_ENDPOINT_TMDB, and renaming it would cut off overrides already in use. Rows may share a
// default, as Cinemeta and AddonCatalog do, and still be overridden apart.
constexpr Entry entries[] = {
    {S::Tmdb, "TMDB", "https://api.themoviedb.org/3"},
    {S::TmdbImage, "TMDB_IMAGE", "https://image.tmdb.org/t/p"},
    {S::TmdbSite, "TMDB_SITE", "https://www.themoviedb.org"},
    {S::MdbList, "MDBLIST", "https://api.mdblist.com"},
    {S::MdbListSite, "MDBLIST_SITE", "https://mdblist.com"},
    {S::IntroDb, "INTRODB", "https://api.introdb.app"},
    {S::AniSkip, "ANISKIP", "https://api.aniskip.com"},
    {S::AnimeIds, "ANIME_IDS", "https://raw.githubusercontent.com/Fribb/anime-lists/master"},
    {S::Artwork, "ARTWORK", "https://images.metahub.space"},
    {S::Cinemeta, "CINEMETA", "https://v3-cinemeta.strem.io"},
    {S::OpenSubtitlesAddon, "OPENSUBTITLES_ADDON", "https://opensubtitles-v3.strem.io"},
    {S::StremioApi, "STREMIO_API", "https://api.strem.io"},
    {S::RealDebrid, "REALDEBRID", "https://api.real-debrid.com"},
    {S::AllDebrid, "ALLDEBRID", "https://api.alldebrid.com"},
    {S::TorBox, "TORBOX", "https://api.torbox.app"},
    {S::Premiumize, "PREMIUMIZE", "https://www.premiumize.me"},
    {S::DebridLink, "DEBRIDLINK", "https://debrid-link.com"},
    {S::Trakt, "TRAKT", "https://api.trakt.tv"},
    {S::Simkl, "SIMKL", "https://api.simkl.com"},
    {S::SimklPin, "SIMKL_PIN", "https://simkl.com/pin"},
    {S::PlenwickAccount, "PLENWICK_ACCOUNT", "https://account.plenwick.app"},
    {S::PlenwickSync, "PLENWICK_SYNC", "https://sync.plenwick.app"},
    {S::PlenwickParty, "PLENWICK_PARTY", "https://party.plenwick.app"},
    {S::PlenwickUpdate, "PLENWICK_UPDATE", "https://updates.plenwick.app"},
    {S::Gemini, "GEMINI", "https://generativelanguage.googleapis.com"},
    {S::AiStudio, "AI_STUDIO", "https://aistudio.google.com"},
    {S::LibretroBuildbot, "LIBRETRO_BUILDBOT", "https://buildbot.libretro.com"},
    {S::Thumbnails, "THUMBNAILS", "https://raw.githubusercontent.com"},
    {S::ThumbnailsApi, "THUMBNAILS_API", "https://api.github.com"},
    {S::Wikipedia, "WIKIPEDIA", "https://en.wikipedia.org"},
    {S::Gog, "GOG", "https://api.gog.com"},
    {S::GogEmbed, "GOG_EMBED", "https://embed.gog.com"},
    {S::GogAuth, "GOG_AUTH", "https://auth.gog.com"},
    {S::EpicLogin, "EPIC_LOGIN", "https://legendary.gl"},
    {S::GogLibrary, "GOG_LIBRARY", "https://galaxy-library.gog.com"},
    {S::GogGamesDb, "GOG_GAMESDB", "https://gamesdb.gog.com"},
    {S::GogStore, "GOG_STORE", "https://www.gog.com"},
    {S::Epic, "EPIC", "https://store.epicgames.com"},
    {S::Amazon, "AMAZON", "https://gaming.amazon.com"},
    {S::Steam, "STEAM", "https://store.steampowered.com"},
    {S::VideoSite, "VIDEO_SITE", "https://www.youtube.com"},
    {S::AnimeDubs, "ANIME_DUBS", "https://raw.githubusercontent.com/MAL-Dubs/MAL-Dubs/main/data"},
    {S::ParentsGuide, "PARENTS_GUIDE", "https://api.imdbapi.dev/titles"},
    {S::RealDebridSite, "REALDEBRID_SITE", "https://real-debrid.com"},
    {S::AllDebridSite, "ALLDEBRID_SITE", "https://alldebrid.com"},
    {S::TorBoxSite, "TORBOX_SITE", "https://torbox.app"},
    {S::PremiumizeSite, "PREMIUMIZE_SITE", "https://www.premiumize.me"},
    {S::DebridLinkSite, "DEBRIDLINK_SITE", "https://debrid-link.com"},
    {S::AddonCatalog, "ADDON_CATALOG", "https://v3-cinemeta.strem.io"},
};

std::string without_trailing_slash(std::string_view text) {
    // Removes every slash at the end, not just one: "a//" gives "a". Text made of slashes alone
    // ends up empty, which stops the loop.
    while (text.ends_with('/'))
        text.remove_suffix(1);
    return std::string(text);
}

// VANTREL_ENDPOINT_<name> when it is set to an http or https address, else the default.
std::string site_address(std::string_view name, std::string_view default_address) {
    const std::string variable = "VANTREL_ENDPOINT_" + std::string(name);
    if (const char* value = std::getenv(variable.c_str())) {
        const std::string_view v = value;
        // The prefix test is case-sensitive. A value with no scheme, or with one in capitals, is
        // passed over silently and the default is used.
        if (v.starts_with("http://") || v.starts_with("https://")) return without_trailing_slash(v);
    }
    return without_trailing_slash(default_address);
}

} // namespace

std::span<const Entry> table() {
    return entries;
}

std::string address(Service service) {
    for (const auto& e : entries)
        if (e.service == service) return site_address(e.name, e.default_address);
    // A service without a row gives an empty string rather than an error, so a new Service value
    // needs its entry in the table too.
    return {};
}

std::string host_of(std::string_view address) {
    const auto scheme = address.find("://");
    if (scheme != std::string_view::npos) address.remove_prefix(scheme + 3);
    // Cuts at the first "/", "?" or "#", or keeps everything when there is none. A port stays in:
    // "host:8080/a?b" gives "host:8080".
    return std::string(address.substr(0, address.find_first_of("/?#")));
}

std::string ca_file() {
    const char* value = std::getenv("VANTREL_CA_FILE");
    // An unset variable reads the same as an empty one, and client_settings passes that on as no
    // extra bundle.
    return value ? std::string(value) : std::string();
}

} // namespace vt::endpoints
