#pragma once
// RetroScreenModel: the retro section's screen. From the store's state it picks the view
// (waiting, missing player, set-up, home or library) and keeps the library's navigation: home
// mode and the home's game, the tab, the sort order, the search and its query, the selected
// game, the grid's games for the tab and query, the banner of a running, downloading or failed
// game, and the home's rows. It starts or resumes games (quickPlay: one launch at a time),
// asks the core for the selected game's description once it rested there half a second, and
// answers Back, the remote commands and typed keys while its route is on top. The view it
// leaves is remembered for the next screen of the process.
//
// QML: RetroScreenModel { routeSeq } then view ("loading", "missing", "setup", "home",
// "library"), grid (KeyedList of games), tabs, selectedId/selected, home rows, banner, and the
// actions below; signals ask the view to move the focus or open a dialog.

#include "feature_env.h"
#include "keyed_list.h"
#include "retro_data.h"

#include <QObject>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace vt::games {

class RetroStore;

class RetroScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qint64 routeSeq READ routeSeq WRITE setRouteSeq NOTIFY routeSeqChanged)
    Q_PROPERTY(QString view READ view NOTIFY changed)
    Q_PROPERTY(bool hasGames READ hasGames NOTIFY changed)
    Q_PROPERTY(bool scanning READ scanning NOTIFY changed)
    Q_PROPERTY(QString headerLine READ headerLine NOTIFY changed)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
    Q_PROPERTY(QString clock READ clock NOTIFY clockChanged)
    // The library.
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY changed)
    Q_PROPERTY(QString tab READ tab NOTIFY changed)
    Q_PROPERTY(bool sortShown READ sortShown NOTIFY changed)
    Q_PROPERTY(QString sortLabel READ sortLabelText NOTIFY changed)
    Q_PROPERTY(bool searchOpen READ searchOpen NOTIFY changed)
    Q_PROPERTY(QString query READ query NOTIFY changed)
    Q_PROPERTY(QString searchLabel READ searchLabel NOTIFY changed)
    Q_PROPERTY(QString queryHint READ queryHint NOTIFY changed)
    Q_PROPERTY(QString countLine READ countLine NOTIFY changed)
    Q_PROPERTY(bool noMatch READ noMatch NOTIFY changed)
    Q_PROPERTY(QString noMatchTitle READ noMatchTitle NOTIFY changed)
    Q_PROPERTY(QString noMatchHint READ noMatchHint NOTIFY changed)
    Q_PROPERTY(vt::browse::KeyedList* grid READ grid CONSTANT)
    Q_PROPERTY(QString selectedId READ selectedId NOTIFY selectionChanged)
    Q_PROPERTY(QVariantMap selected READ selected NOTIFY selectionChanged)
    // The banner: "" (none), "downloading", "error" or "running", and its message.
    Q_PROPERTY(QString banner READ banner NOTIFY changed)
    Q_PROPERTY(QString bannerText READ bannerText NOTIFY changed)
    // The home.
    Q_PROPERTY(QVariantList heroGames READ heroGames NOTIFY changed)
    Q_PROPERTY(QVariantList homeRows READ homeRows NOTIFY changed)
    Q_PROPERTY(QString libraryCount READ libraryCount NOTIFY changed)
    Q_PROPERTY(QString homeGameId READ homeGameId NOTIFY homeGameChanged)
    Q_PROPERTY(QVariantMap homeGame READ homeGame NOTIFY homeGameChanged)
    Q_PROPERTY(QString firstFocusId READ firstFocusId NOTIFY changed)

  public:
    static constexpr int kMaxQuery = 60;
    static constexpr int kHomeRowSize = 18;

    explicit RetroScreenModel(QObject* parent = nullptr);
    explicit RetroScreenModel(FeatureEnv& env, QObject* parent = nullptr);
    ~RetroScreenModel() override;

    qint64 routeSeq() const { return routeSeq_; }
    void setRouteSeq(qint64 seq);
    QString view() const;
    bool hasGames() const { return !data_->games().isEmpty(); }
    bool scanning() const { return data_->scanning(); }
    QString headerLine() const;
    QString statusLine() const;
    QString clock() const { return clock_; }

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
    browse::KeyedList* grid() { return &grid_; }
    QString selectedId() const;
    QVariantMap selected() const;
    QString banner() const;
    QString bannerText() const;

    QVariantList heroGames() const;
    QVariantList homeRows() const;
    QString libraryCount() const;
    QString homeGameId() const;
    QVariantMap homeGame() const;
    QString firstFocusId() const;

    // The columns, tile width and row pitch of the grid at that width.
    Q_INVOKABLE QVariantMap gridFor(double width) const;
    // The tile's second line, by the current tab.
    static QString subtitle(const RetroGame& game, const QString& tab, const QDateTime& now);

    // Starts the game (optionally from a slot) when none runs, else pauses the running one.
    // A second press while a launch is under way does nothing; a refused launch opens the
    // game's dialog.
    Q_INVOKABLE void quickPlay(const QString& id, int slot = 0);
    Q_INVOKABLE void select(const QString& id);
    Q_INVOKABLE void setHomeGame(const QString& id);
    Q_INVOKABLE void openLibrary(const QString& tab, bool search = false);
    Q_INVOKABLE void goHome();
    // The header's Home button: the home when there are games, else back to the Games tab.
    Q_INVOKABLE void homeButton();
    Q_INVOKABLE void back();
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
    Q_INVOKABLE void dismissError();
    Q_INVOKABLE void backToGame();
    Q_INVOKABLE void quitGame();

    // Input while the route is on top: typed keys, Back (inDetails: the focus is in the details
    // panel) and the remote commands by name.
    Q_INVOKABLE bool onKey(int key, const QString& text, int modifiers);
    Q_INVOKABLE bool onBack(bool inDetails);
    Q_INVOKABLE bool onCommand(const QString& name, bool popupOpen);

  signals:
    void routeSeqChanged();
    void changed();
    void selectionChanged();
    void homeGameChanged();
    void clockChanged();
    void focusKeyboard();
    void focusSearchButton();
    // The library opened: focus its selected tile once it is laid out.
    void libraryOpened();
    // A tab was set: scroll the grid to the top and, when asked, focus the selected tile.
    void tabSet(bool focusGrid);
    void backToGrid();
    void gameDialogRequested(const QString& id);

  private:
    void rebuild();
    void rebuildGrid();
    void describeSoon();
    void takeDialogRequest();
    void tick();
    bool onTop() const;
    void beginSearch();
    const RetroGame* selectedGame() const;
    void findSelected();
    QVariantMap selectedMap() const;
    QString tabLabel(const QString& id) const;
    // The big tile's green line: "Last played today", or the system for a game never played.
    QString caption(const RetroGame& game) const;

    FeatureEnv& env_;
    RetroStore& store_;
    std::shared_ptr<const RetroData> data_;
    qint64 routeSeq_ = -1;
    bool homeMode_ = true;
    QString homeGame_;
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
    qsizetype shown_ = -1; // the selected game's place among the matches
    QString shownId_;
    QVariantMap shownMap_;
    browse::KeyedList grid_;
    QSet<QString> described_;
    int describeTimer_ = 0;
    QString describing_; // the game the pending timer asks for
    int clockTimer_ = 0;
    QString clock_;
    bool launching_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vt::games
