#pragma once
// RetroHome: the retro section's console-style front page, from the store's state: the first
// row (the last game played as a big tile, eight more in columns of two, then "My games"), one
// row per system (its 18 most recent games and "See all" or "Open") and the completed games;
// the selected game, which the focus moves (its title and facts, and the background); the top
// bar's status line. A tile plays its game at once (RetroLaunch); the first focus goes once per
// home to the selected game's big or small tile of the first row, else to the first tile.
// Its remote commands while it shows: menu opens the selected game's dialog, search the
// library with its search, the channel keys the library.
//
// QML: RetroScreenModel.home; firstRow (columns: {kind: "big", "pair" or "link", games}), rows,
// libraryCount, game, gameId, statusLine, firstFocusKey, and the actions below.

#include "features/games/retro_view.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vt::games {

class RetroHome : public QObject, protected RetroView {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QVariantList firstRow READ firstRow NOTIFY rowsChanged)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(QString libraryCount READ libraryCount NOTIFY rowsChanged)
    Q_PROPERTY(QString gameId READ gameId NOTIFY gameChanged)
    Q_PROPERTY(QVariantMap game READ game NOTIFY gameChanged)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY statusChanged)
    // The focus key ("hero:" + game id) of the tile that takes the first focus, until it took it.
    Q_PROPERTY(QString firstFocusKey READ firstFocusKey NOTIFY firstFocusChanged)

  public:
    static constexpr int kRowSize = 18;
    static constexpr int kFirstRowSize = 9;

    RetroHome(FeatureEnv& env, RetroStore& store, RetroLaunch& launch, QObject* parent = nullptr);
    ~RetroHome() override;

    QVariantList firstRow() const { return firstRow_; }
    QVariantList rows() const { return rows_; }
    QString libraryCount() const;
    QString gameId() const;
    QVariantMap game() const;
    QString statusLine() const;
    QString firstFocusKey() const;
    // The first-row games in order, each with its caption ("Last played today", or the system).
    QVariantList heroGames() const;

    // The home shows (again): its first focus is placed anew.
    void enter();
    // The clock moved on: the "Last played" wording follows.
    void refresh();
    bool onCommand(input::RemoteCommand command);
    // The rows of its remote table: the selected game's dialog, the library with its search, the
    // library on all games.
    bool showDialog();
    bool searchLibrary();
    bool openAll();

    // The focus made this game the selected one.
    Q_INVOKABLE void setGame(const QString& id);
    Q_INVOKABLE void play(const QString& id);
    Q_INVOKABLE void showGame(const QString& id) { emit gameDialogRequested(id); }
    Q_INVOKABLE void tookFirstFocus();
    // "My games": the library on "Recently played" when a game was ever played, else on all.
    Q_INVOKABLE void openMyGames();
    Q_INVOKABLE void openRow(const QString& tab);
    Q_INVOKABLE void openSearch();
    // Where a list scrolls so that an item at `at` (content coordinates along the list) sits 4 %
    // of the list's size from its leading edge, held inside the list's extent and margins.
    Q_INVOKABLE static double leadingOffset(double at, double size, double origin, double content,
                                            double before, double after);

  signals:
    void rowsChanged();
    void gameChanged();
    void statusChanged();
    void firstFocusChanged();
    void libraryRequested(const QString& tab, bool search);
    void gameDialogRequested(const QString& id);

  private:
    void rebuild();
    // The big tile's green line: "Last played today", or the system for a game never played.
    QString caption(const RetroGame& game) const;
    QVariantList systemRows() const;

    QString game_;
    QList<RetroGame> first_;
    QVariantList firstRow_;
    QVariantList rows_;
    bool firstFocusPlaced_ = false;
};

} // namespace vt::games
