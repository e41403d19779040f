#pragma once
// The interface's read-only view of the core's "pcgames" state: the stores (PcStore), the games
// of every signed-in store (PcGame), the install queue (PcDownload) and the whole state
// (PcData), with the texts every PC games screen words them with and the library's filter and
// sorts. A text or number of the wrong kind reads leniently (as none, or false); a state whose
// lists, identifying texts or job numbers have the wrong kind is refused whole, so a broken
// post never blanks a screen.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>
#include <tl/expected.hpp>

namespace vt::pcgames {

struct PcStore {
    QString id;
    QString name;
    bool signedIn = false;
    QString user; // null when none
    bool refreshing = false;
    QString error; // null when none

    QVariantMap toMap() const;
};

struct PcGame {
    QString id;
    QString store;
    QString title;
    // Texts below are null when the state has none.
    QString artCover;
    QString artSquare;
    QString artLogo;
    QString artBackground;
    QString developer;
    QString description;
    bool installed = false;
    QString installPath;
    std::optional<qint64> installSize;
    QString version;
    bool updateAvailable = false;
    bool canRunOffline = false;
    QString thirdParty;
    QString storeUrl;
    qint64 lastPlayed = 0; // only compared; 0 is never
    qint64 minutesPlayed = 0;
    bool playing = false;
    // The object it was read from: a later state's equal object is this game again.
    QJsonObject raw;

    // "store:id": a game and its job match by it.
    QString key() const { return store + u':' + id; }
    QString storeName() const;
    QVariantMap toMap() const;
};

struct PcDownload {
    QString store;
    QString id;
    QString title;
    QString art;
    QString action = QStringLiteral("install");
    QString status = QStringLiteral("queued");
    std::optional<double> percent;
    QString downloaded;
    std::optional<double> speed;
    QString eta;
    QString error;

    QString key() const { return store + u':' + id; }
    bool operator==(const PcDownload&) const = default;
    // Queued, running or paused: the job still has work to do.
    bool open() const;
    QString statusLabel() const;
    QVariantMap toMap() const;
};

class PcData {
  public:
    PcData() = default;
    // The state in a "pcgames" post or a "pcgames.state" reply; the sentence says which rule
    // it broke. A game whose object equals the one it had in the previous state is taken from
    // it as it was read (a post mostly moves a job's progress, and a library has thousands of
    // games); a list of games equal to the previous one, compared whole, is taken as a whole.
    static tl::expected<PcData, QString> read(const QJsonValue& value,
                                              const PcData* previous = nullptr);

    const QList<PcStore>& stores() const { return stores_; }
    const QList<PcGame>& games() const { return games_; }
    const QList<PcDownload>& downloads() const { return downloads_; }
    const QString& installDir() const { return installDir_; }
    // The store tool the core is fetching now; null when none.
    const QString& toolDownloading() const { return toolDownloading_; }

    bool refreshing() const;
    bool anySignedIn() const;
    int activeDownloads() const;
    // The game's first open job in queue order; null when it has none.
    const PcDownload* downloadFor(const PcGame& game) const;
    const PcGame* game(const QString& store, const QString& id) const;
    // The game no longer plays; false when it isn't in the state or wasn't playing.
    bool endPlay(const QString& store, const QString& id);
    // The same for every state whose games are, in order, those of the state it was read after;
    // another number when one changed.
    quint64 gamesVersion() const { return gamesVersion_; }

  private:
    QList<PcStore> stores_;
    QList<PcGame> games_;
    QJsonValue gamesRaw_; // the state's "games" as it came
    QList<PcDownload> downloads_;
    QString installDir_;
    QString toolDownloading_;
    quint64 gamesVersion_ = 0;
};

// What every PC games screen shows of a store: its display name, its colour (the badge's and
// the Stores page's dot) and the Stores page's one-sentence note.
struct StoreLook {
    const char* id;
    const char* name;
    const char* colour;
    const char* note;
};
// The look of a store id; another id is shown by its id, in grey, without a note.
StoreLook storeLook(const QString& storeId);
// "Epic Games", "GOG", "Amazon Games", "Steam"; another id as it stands.
QString storeName(const QString& storeId);
// "—" for none or nothing, bytes below 1 KiB (never "0 KB"), then KB below 1 MiB, MB below
// 1 GiB, GB with one decimal.
QString pcSize(std::optional<qint64> bytes);
// "Not played yet", "45 m played", "2 h played", "3 h 5 m played"; a game played (its last
// play known) for less than a minute "Less than a minute played".
QString pcPlaytime(qint64 minutes, bool played = false);
// The game's: its minutes, played when its last play is known.
QString pcPlaytime(const PcGame& game);
// A store tool's or the transport's failure text as one plain sentence for the couch: the tool's
// "[Module]" tags and "ERROR:" prefixes go (what follows them starts with a capital), and a
// failed connection reads "There's no connection.". Other text stays as it is.
QString plainError(const QString& text);
// The longest error plainError gives, the ellipsis included.
inline constexpr qsizetype kPlainErrorChars = 160;
// A job's status as its line starts: statusLabel(), or, for a running job that is stalled, the
// verb and "stalled, no progress for a minute".
QString jobLabel(const PcDownload& job, bool stalled);
// "Cancel installing Glade?" and the rest of the question Cancel on a started job asks.
struct CancelQuestion {
    QString title;
    QString body;
    QString keep;
    QString confirm;
};
CancelQuestion cancelQuestion(const PcDownload& job, const QString& title);
// "Installing", "Updating" or "Repairing", by the job's action.
QString actionVerb(const QString& action);

// The library's orders, in the sort button's cycle.
enum class PcSort { title, installed, recent };
QString sortLabel(PcSort sort);
QString sortIcon(PcSort sort);
PcSort nextSort(PcSort sort);

// What the library grid shows: the filter ("all" or a store id), installed only and the search
// text (trimmed, any case, found anywhere in the title), in that order.
QList<PcGame> shownGames(const PcData& data, const QString& search, const QString& filter,
                         bool installedOnly, PcSort sort);
// The same as the games' places in the state's list.
QList<qsizetype> shownIndexes(const PcData& data, const QString& search, const QString& filter,
                              bool installedOnly, PcSort sort);
// The most recently played games, latest first (equal times by title), at most eight.
QList<PcGame> recentlyPlayed(const PcData& data);

} // namespace vt::pcgames
