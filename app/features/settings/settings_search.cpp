/*
 * Finds settings by typed words: a fixed table is flattened once into lower-case rows, and each
 * query that has words scans all of them. Lists are tied by position alone, the enum to sections()
 * and the prepared rows to the table. The flattened text takes in the section's own title and
 * subtitle, so a word that describes a section brings up its settings too. Matches go into buckets
 * by rank and the buckets are joined, which keeps table order within a rank without a sort.
 */
#include "features/settings/settings_search.h"

#include "features/settings/settings_sections.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace vt::settings {
namespace {

// The values index sections(), so the order here must be that of the section table. A section
// inserted there without its enumerator here would point each later entry at the wrong section and
// mix that section's words into its search text.
enum Section {
    account,
    profiles,
    home,
    addons,
    debrid,
    tmdb,
    player,
    integrations,
    remotes,
    display,
    screensaver,
    about
};

// Keywords are searched as written while the query is lowered, so a capital letter in them could
// never match. Titles may carry capitals because prepared() lowers them.
const QList<SettingEntry> kEntries{
    {account, "Vantrel account", "plenwick sign in link login sync devices"},
    {account, "Stremio account", "stremio sign in login addons import sync"},
    {profiles, "Profiles", "who is watching users people add rename delete"},
    {profiles, "Kids profile", "children child family age rating filter parental"},
    {profiles, "Profile PIN", "lock password code parental"},
    {home, "Arrange Home rows", "order hide rename rows catalogs layout"},
    {home, "Collections", "franchise studio folders marvel ghibli import link arvio"},
    {home, "Hover previews", "preview poster hover mouse card"},
    {home, "Play trailers in previews", "trailer hover preview video"},
    {addons, "Installed addons", "sources catalogs streams torrentio install remove order"},
    {addons, "Addon browser", "community find install new addons list"},
    {debrid, "Debrid services",
     "real-debrid realdebrid alldebrid torbox premiumize debrid-link rd cached"},
    {debrid, "Debrid cloud", "my files downloads torbox premiumize cloud library"},
    {tmdb, "TMDB key", "movie database api key posters artwork search metadata"},
    {player, "Play videos in", "external player vlc mpv mpc media player classic program open"},
    {player, "Stream info",
     "stats resolution codec bitrate speed dropped frames 4k hdr troubleshoot debug"},
    {player, "Subtitle size", "subs captions text big small font"},
    {player, "Subtitle colour", "subs captions color yellow white"},
    {player, "Subtitle background", "subs captions box outline"},
    {player, "Subtitle position", "subs captions height higher lower"},
    {player, "Bold subtitles", "subs captions weight"},
    {player, "Remember subtitles for each show", "subs captions language remember"},
    {player, "Subtitle language", "subs captions opensubtitles language"},
    {player, "Automatic subtitle sync", "subs captions out of sync timing delay align auto"},
    {player, "Audio language", "dub dubbed original japanese english track"},
    {player, "Skip intro", "opening recap credits introdb aniskip auto skip"},
    {player, "Play torrents without debrid",
     "torrent p2p peers magnet stream direct no debrid webtorrent"},
    {player, "Night mode", "loud quiet dialogue volume compression drc dolby"},
    {player, "Up Next", "next episode autoplay binge countdown"},
    {player, "Autoplay", "play best source automatically auto play skip source list picker"},
    {player, "Hide spoilers", "blur thumbnails episode titles"},
    {player, "New episode alerts", "notifications notify new episode windows"},
    {player, "Content warnings", "advisories violence language rating certification parental"},
    {player, "Subtitle and audio timing", "delay sync out of sync lips"},
    {integrations, "Trakt", "scrobble history watchlist sync trakt.tv"},
    {integrations, "SIMKL", "simkl anime scrobble history watchlist sync"},
    {integrations, "AI subtitles for Live TV (Gemini)",
     "ai live tv subtitles translate gemini google key captions iptv"},
    {integrations, "Discord status", "rich presence activity watching"},
    {integrations, "Ratings (MDBList)", "imdb rotten tomatoes metacritic scores mdblist key"},
    {remotes, "Remotes", "bluetooth usb tv remote shield fire tv buttons learn map"},
    {display, "Open on monitor", "screen display monitor tv second screen"},
    {display, "Interface size", "zoom scale bigger smaller text size tv"},
    {display, "Match refresh rate", "24hz 23.976 judder frame rate display mode motion smooth"},
    {display, "Theme", "colours colors accent look appearance icon app icon"},
    {screensaver, "Ambient screensaver", "idle slideshow artwork"},
    {about, "Updates", "version update new release download"},
    {about, "Keyboard shortcuts", "keys hotkeys keyboard help"},
};

// Each row's search text and lower-case title, made once.
struct Prepared {
    // Title, keywords, section title and section subtitle, with spaces between so that a query
    // word, which holds no white space, cannot match across two of them.
    QString text;
    QString title;
};

// Row i is made from kEntries[i], and searchSettings relies on that to get from a matching row
// back to its entry, so no entry may be skipped or reordered here. The rows are built on the first
// call and kept, as the tables they come from are constant.
const QList<Prepared>& prepared() {
    static const QList<Prepared> rows = [] {
        QList<Prepared> out;
        for (const SettingEntry& e : kEntries) {
            const SettingsSection& s = sections()[e.section];
            const QString title = QString::fromUtf8(e.title).toLower();
            out.append({title + u' ' + QString::fromUtf8(e.keywords) + u' ' +
                            QString::fromUtf8(s.title).toLower() + u' ' +
                            QString::fromUtf8(s.subtitle).toLower(),
                        title});
        }
        return out;
    }();
    return rows;
}

} // namespace

const QList<SettingEntry>& settingEntries() {
    return kEntries;
}

QList<SettingEntry> searchSettings(const QString& query) {
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // Blanks at either end would otherwise give an empty word, which every string contains and
    // starts with; as the first word it would hand every title the better start score.
    const QStringList words = query.toLower().split(space, Qt::SkipEmptyParts);
    // Without words, all_of would accept every row and words.first() would have nothing to return.
    if (words.isEmpty()) return {};
    std::array<QList<SettingEntry>, 4> byScore;
    const auto& rows = prepared();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Prepared& row = rows[i];
        const bool all = std::all_of(words.begin(), words.end(),
                                     [&](const QString& w) { return row.text.contains(w); });
        if (!all) continue;
        const bool inTitle = std::all_of(words.begin(), words.end(),
                                         [&](const QString& w) { return row.title.contains(w); });
        // Scores run from 0 to 3, one per bucket. For "key", "Keyboard shortcuts" gets 0 and "TMDB
        // key" 1; for "theme colors", "Theme" gets 2, as "colors" is only in its keywords; for
        // "trakt", "SIMKL" gets 3, matching through the section subtitle alone.
        const int score = (row.title.startsWith(words.first()) ? 0 : 1) + (inTitle ? 0 : 2);
        byScore[score].append(kEntries[i]);
    }
    QList<SettingEntry> out;
    for (const auto& bucket : byScore)
        out += bucket;
    return out;
}

} // namespace vt::settings
