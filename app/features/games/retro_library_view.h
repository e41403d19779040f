#pragma once
// RetroLibraryView: the retro section's game library, from the store's state: the tabs
// ("Recently played", "All games" and one a system), the sort order, the search and its query,
// the grid's games for the tab and query, the selected game and its details, and the empty
// library. The selection follows the view: a selected game filtered out gives way to
// the first match without losing its id. The selected game is described once it rested there
// half a second, once a screen's life. The tile to focus is asked for by id (focusTile) and
// taken by the tile when it is built, so a grid not laid out yet needs no retry. Its remote
// commands while it shows: the channel keys step through the tabs, search opens the search (or
// focuses its keyboard), menu opens the selected game's dialog. Typed keys search, from any
// view of the section. The tab, the selection and the sort order are remembered for the next
// screen of the process.
//
// QML: RetroScreenModel.library; tabs, search, matches, the grid (KeyedList of games), the
// selection, focusTile and the actions below.

#include "features/games/retro_view.h"
#include "lists/keyed_list.h"

#include <QObject>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vt::games {

class RetroLibraryView : public QObject, protected RetroView {
    Q_OBJECT
    QML_ANONYMOUS
    // The header and the empty library.
    Q_PROPERTY(bool hasGames READ hasGames NOTIFY libraryChanged)
    Q_PROPERTY(QString headerLine READ headerLine NOTIFY libraryChanged)
    Q_PROPERTY(bool scanning READ scanning NOTIFY libraryChanged)
    // What the empty library says: looking, a ROM folder that isn't there, or where games go.
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY libraryChanged)
    Q_PROPERTY(QString emptyHint READ emptyHint NOTIFY libraryChanged)
    // The rail and the sort chip.
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY tabsChanged)
    Q_PROPERTY(QString tab READ tab NOTIFY tabsChanged)
    Q_PROPERTY(bool sortShown READ sortShown NOTIFY tabsChanged)
    Q_PROPERTY(QString sortLabel READ sortLabelText NOTIFY tabsChanged)
    // The search.
    Q_PROPERTY(bool searchOpen READ searchOpen NOTIFY searchChanged)
    Q_PROPERTY(QString query READ query NOTIFY searchChanged)
    Q_PROPERTY(QString searchLabel READ searchLabel NOTIFY searchChanged)
    Q_PROPERTY(QString queryHint READ queryHint NOTIFY searchChanged)
    // What the tab and the query match.
    Q_PROPERTY(QString countLine READ countLine NOTIFY matchesChanged)
    Q_PROPERTY(bool noMatch READ noMatch NOTIFY matchesChanged)
    Q_PROPERTY(QString noMatchTitle READ noMatchTitle NOTIFY matchesChanged)
    Q_PROPERTY(QString noMatchHint READ noMatchHint NOTIFY matchesChanged)
    Q_PROPERTY(vt::lists::KeyedList* grid READ grid CONSTANT)
    Q_PROPERTY(QString selectedId READ selectedId NOTIFY selectionChanged)
    Q_PROPERTY(QVariantMap selected READ selected NOTIFY selectionChanged)
    // The game whose tile takes the focus as soon as it is built; empty once it has.
    Q_PROPERTY(QString focusTile READ focusTile NOTIFY focusTileChanged)

  public:
    static constexpr int kMaxQuery = 60;
    static constexpr int kDoubleClickMs = 450;

    RetroLibraryView(FeatureEnv& env, RetroStore& store, RetroLaunch& launch,
                     QObject* parent = nullptr);
    ~RetroLibraryView() override;

    bool hasGames() const { return !data_->games().isEmpty(); }
    QString headerLine() const;
    bool scanning() const { return data_->scanning(); }
    QString emptyTitle() const;
    QString emptyHint() const;
    QVariantList tabs() const;
    QString tab() const { return current_.id; }
    bool sortShown() const { return current_.id != QLatin1String("recent"); }
    QString sortLabelText() const { return QStringLiteral("Sort: ") + sortLabel(sort_); }
    bool searchOpen() const { return searchOpen_; }
    QString query() const { return query_; }
    QString searchLabel() const;
    QString queryHint() const;
    QString countLine() const;
    bool noMatch() const { return matches_.isEmpty(); }
    QString noMatchTitle() const;
    QString noMatchHint() const;
    lists::KeyedList* grid() { return &grid_; }
    QString selectedId() const { return shownId_; }
    QVariantMap selected() const { return shownMap_; }
    QString focusTile() const { return focusWanted_ ? shownId_ : QString(); }

    // The tile's second line, by the current tab.
    static QString subtitle(const RetroGame& game, const QString& tab, const QDateTime& now);

    // Whether the library is the view on screen (the selected game is described only then);
    // coming on screen, it has the selected tile take the focus.
    void setShown(bool shown);
    // Opens on that tab, the selected tile to be focused, and the search when asked.
    void open(const QString& tab, bool search);
    // Back to the home: the search closed and its query emptied.
    void leave();
    // Typed keys, from any view of the section.
    bool onKey(int key, const QString& text, int modifiers);
    // Back: closes the search, else (inDetails: the focus is in the details panel) returns to
    // the grid; false when neither, so the section goes home.
    bool onBack(bool inDetails);
    bool onCommand(input::RemoteCommand command);
    // The rows of its remote table.
    bool nextTab();
    bool previousTab();
    bool searchCommand();
    bool menuCommand();

    // The columns, tile width and row pitch of the grid at that width.
    Q_INVOKABLE QVariantMap gridFor(double width) const;
    Q_INVOKABLE void select(const QString& id);
    // OK on a tile: selected, then the focus on Play (playFocusRequested).
    Q_INVOKABLE void choose(const QString& id);
    // A click or tap on a tile: selected; a second one on the same game within 450 ms plays it
    // (a third counts as a first again).
    Q_INVOKABLE void click(const QString& id);
    Q_INVOKABLE void play(const QString& id, int slot = 0);
    Q_INVOKABLE void showGame(const QString& id) { emit gameDialogRequested(id); }
    // The tile of the selected game takes the focus (its view scrolled to it).
    Q_INVOKABLE void backToGrid();
    Q_INVOKABLE void tileFocused(const QString& id);
    Q_INVOKABLE void setTab(const QString& id, bool focusGrid);
    Q_INVOKABLE void stepTab(int step);
    Q_INVOKABLE void cycleSort();
    Q_INVOKABLE void openSearch();
    Q_INVOKABLE void closeSearch();
    Q_INVOKABLE void toggleSearch() { searchOpen_ ? closeSearch() : openSearch(); }
    // False, the query kept, for a text longer than 60 characters.
    Q_INVOKABLE bool type(const QString& text);
    Q_INVOKABLE void deleteLast();
    Q_INVOKABLE void toggleCompleted(const QString& id);
    // The header's Home button: the home when there are games, else back to the Games tab.
    Q_INVOKABLE void homeButton();

  signals:
    void libraryChanged();
    void tabsChanged();
    void searchChanged();
    void matchesChanged();
    void selectionChanged();
    void focusTileChanged();
    void focusKeyboard();
    void focusSearchButton();
    void playFocusRequested();
    // A tab was set: the grid back at its top.
    void tabSet();
    void homeRequested();
    void gameDialogRequested(const QString& id);

  private:
    void rebuild();
    void rebuildGrid();
    void describeSoon();
    void beginSearch();
    const RetroGame* selectedGame() const;
    void findSelected();
    QVariantMap selectedMap() const;

    bool shown_ = false;
    QString tab_;
    QString selected_;
    RetroSort sort_ = RetroSort::title;
    bool searchOpen_ = false;
    QString query_;
    QString tabBefore_;
    QList<RetroTab> tabs_;
    RetroTab current_;
    QList<RetroGame> tabGames_;
    QList<RetroGame> matches_;
    qsizetype shownAt_ = -1; // the selected game's place among the matches
    QString shownId_;
    QVariantMap shownMap_;
    lists::KeyedList grid_;
    // The selected tile is to take the focus (it follows the selection until it has).
    bool focusWanted_ = false;
    QSet<QString> described_;
    int describeTimer_ = 0;
    QString describing_; // the game the pending timer asks for
    QString lastClicked_;
    qint64 lastClickUs_ = 0;
};

} // namespace vt::games
