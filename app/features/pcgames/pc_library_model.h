#pragma once
// PcLibraryModel: the PC games library screen. From the store's state, the search text and the
// remembered filter, installed-only switch and sort it makes the grid's games (each with its
// open job), the recently played row, the store chips and the lines around them; it sends
// "pcgames.refresh" and opens a game's page and the downloads screen. The three choices go
// back to the store on every change, so the next library of the process opens with them; the
// search starts empty.
//
// The first card (of the recently played row, else of the grid) takes the screen's first focus,
// and only that: once the user has changed the view or gone to another screen, a card that
// becomes the first one (the search filtered the grid) or shows again (the screen is back on
// top) leaves the focus where the user put it.
//
// QML: PcLibraryModel { } then signedIn, refreshing, refreshLabel, toolLine, downloadsLabel,
// summary, search, chips, installedOnly, sortLabel, sortIcon, recent/recentShown, grid,
// emptyText, firstFocus, and the actions below.

#include "features/pcgames/pc_data.h"
#include "features/pcgames/pc_games_store.h"
#include "frame/feature_env.h"
#include "lists/keyed_list.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace vt::pcgames {

class PcLibraryModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The library's header: signed in, what it holds, the queue.
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY libraryChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY libraryChanged)
    Q_PROPERTY(QString downloadsLabel READ downloadsLabel NOTIFY libraryChanged)
    // A store being read, and a tool being fetched.
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshChanged)
    Q_PROPERTY(QString refreshLabel READ refreshLabel NOTIFY refreshChanged)
    Q_PROPERTY(QString toolLine READ toolLine NOTIFY refreshChanged)
    // The user's view: the search and the remembered choices.
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY viewChanged)
    Q_PROPERTY(QString filter READ filter NOTIFY viewChanged)
    Q_PROPERTY(bool installedOnly READ installedOnly NOTIFY viewChanged)
    Q_PROPERTY(QString sortLabel READ sortLabelText NOTIFY viewChanged)
    Q_PROPERTY(QString sortIcon READ sortIconName NOTIFY viewChanged)
    Q_PROPERTY(QVariantList chips READ chips NOTIFY chipsChanged)
    // What the row and the grid show.
    Q_PROPERTY(bool recentShown READ recentShown NOTIFY shownChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY shownChanged)
    Q_PROPERTY(vt::lists::KeyedList* recent READ recent CONSTANT)
    Q_PROPERTY(vt::lists::KeyedList* grid READ grid CONSTANT)
    Q_PROPERTY(bool firstFocus READ firstFocus NOTIFY firstFocusChanged)

  public:
    explicit PcLibraryModel(QObject* parent = nullptr);
    explicit PcLibraryModel(FeatureEnv& env, QObject* parent = nullptr);

    bool signedIn() const { return data_->anySignedIn(); }
    bool refreshing() const { return data_->refreshing(); }
    QString refreshLabel() const;
    QString toolLine() const;
    QString downloadsLabel() const;
    QString summary() const;
    QString search() const { return search_; }
    void setSearch(const QString& text);
    QString filter() const { return view_.filter; }
    // The chips: All and each signed-in store, {id, label}; the list changes only with the
    // stores, so the chips (and the focus on one) stay while the filter changes.
    QVariantList chips() const { return chips_; }
    bool installedOnly() const { return view_.installedOnly; }
    QString sortLabelText() const { return sortLabel(view_.sort); }
    QString sortIconName() const { return sortIcon(view_.sort); }
    bool recentShown() const;
    lists::KeyedList* recent() { return &recent_; }
    lists::KeyedList* grid() { return &grid_; }
    // "Loading your games…", "No games match." or, while the grid has games, nothing.
    QString emptyText() const;
    bool firstFocus() const { return firstFocus_; }

    Q_INVOKABLE void setFilter(const QString& filter);
    Q_INVOKABLE void toggleInstalled();
    Q_INVOKABLE void cycleSort();
    // Does nothing while a store is being read.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void openGame(const QString& store, const QString& id);
    Q_INVOKABLE void openDownloads();
    Q_INVOKABLE void openStores();

    // A grid card's fields: the game's, its job's line and share, and whether it is dimmed.
    // A stalled running job's strip reads "Stalled at 42%".
    static QVariantMap cardEntry(const PcGame& game, const PcDownload* job, bool stalled = false);

  signals:
    void libraryChanged();
    void refreshChanged();
    void viewChanged();
    void chipsChanged();
    void shownChanged();
    void firstFocusChanged();

  private:
    // The user took the focus somewhere: no card claims it from here on.
    void focusTaken();
    // Applies a change of the remembered choices and keeps them for the next library.
    template <typename Change> void set(Change change);
    void rebuild();
    // Each group notifies when its values differ from the ones it last told.
    void tell();

    FeatureEnv& env_;
    PcGamesStore& store_;
    std::shared_ptr<const PcData> data_;
    PcRemembered view_;
    QString search_;
    QVariantList chips_;
    QVariantList libraryTold_;
    QVariantList refreshTold_;
    QVariantList viewTold_;
    QVariantList shownTold_;
    bool firstFocus_ = true;
    // What the grid shows, so that a state whose games are those of the one before (a job's
    // progress) neither filters and sorts again nor makes again the cards whose job stayed.
    struct Shown {
        quint64 gamesVersion = 0;
        QString search;
        PcRemembered view;
        QList<qsizetype> places; // in the state's list of games
        bool valid = false;
    } shown_;
    QList<lists::KeyedList::Entry> entries_;
    QHash<QString, qsizetype> rowOf_;
    QHash<QString, PcDownload> jobs_; // each game's open job as its card shows it
    QSet<QString> stalled_;           // the keys of jobs_ that were stalled
    lists::KeyedList recent_;
    lists::KeyedList grid_;
};

} // namespace vt::pcgames
