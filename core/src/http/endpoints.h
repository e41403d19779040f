// The base addresses of every outside service the core talks to. Each has a default and can be
// pointed elsewhere by the environment variable VANTREL_ENDPOINT_<NAME> (self-hosted mirrors,
// and tests that point a service at a fake server on 127.0.0.1).
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vt::endpoints {

enum class Service {
    Tmdb,
    TmdbImage,
    TmdbSite,
    MdbList,
    MdbListSite,
    IntroDb,
    AniSkip,
    AnimeIds,
    Artwork,
    Cinemeta,
    OpenSubtitlesAddon,
    StremioApi,
    RealDebrid,
    AllDebrid,
    TorBox,
    Premiumize,
    DebridLink,
    Trakt,
    Simkl,
    SimklPin,
    PlenwickAccount,
    PlenwickSync,
    PlenwickParty,
    PlenwickUpdate,
    Gemini,
    // Google's AI Studio, where a user makes a Gemini key; only named to the user.
    AiStudio,
    LibretroBuildbot,
    Thumbnails,
    // The code-hosting service's API, which lists the thumbnail repositories.
    ThumbnailsApi,
    Wikipedia,
    Gog,
    // GOG's user service ("users/<id>"), beside its API host.
    GogEmbed,
    // GOG's sign-in page ("auth") and its success page ("on_login_success"), and the Epic
    // sign-in page ("epiclogin") on the Epic tool's web host; the interface's web sign-in
    // knows GOG's success page by the same setting.
    GogAuth,
    EpicLogin,
    // GOG's library service ("users/<id>/releases"), its game database
    // ("platforms/gog/external_releases/<id>") and its store pages ("game/<id>").
    GogLibrary,
    GogGamesDb,
    GogStore,
    // Epic's store search page ("browse?q="), the one Amazon games address, and the Steam store
    // ("app/<id>").
    Epic,
    Amazon,
    Steam,
    VideoSite,
    AnimeDubs,
    ParentsGuide,
    RealDebridSite,
    AllDebridSite,
    TorBoxSite,
    PremiumizeSite,
    DebridLinkSite,
    AddonCatalog,
};

struct Entry {
    Service service;
    std::string_view name; // the <NAME> of VANTREL_ENDPOINT_<NAME>
    std::string_view default_address;
};

std::span<const Entry> table();

// The service's base address without a trailing "/": the override when it is set to an http or
// https address, else the default.
std::string address(Service service);

// The host (and port) of a base address: "https://a.example:8443/x" gives "a.example:8443".
std::string host_of(std::string_view address);

// VANTREL_CA_FILE: a CA bundle the clients trust besides the system's store; empty when unset.
std::string ca_file();

} // namespace vt::endpoints
