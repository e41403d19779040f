#pragma once
// SearchModel: the search tab. The query (at most 60 characters) reaches "search" 350 ms
// after its last change; answers of older queries are dropped by generation. While the query
// is blank the page shows the discover filter bar and either recommendations from the home
// rows or, once a filter is set, the discover feed.

#include "features/search/discover_feed.h"
#include "features/search/discover_filters.h"
#include "features/search/filter_bar.h"
#include "frame/feature_env.h"
#include "lists/keyed_list.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace vt::search {

class SearchLink;

class SearchModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The query line.
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY textChanged)
    Q_PROPERTY(bool blank READ blank NOTIFY textChanged)
    // Below the keyboard: "suggestions", "history", "hint" or "none", and their lists.
    Q_PROPERTY(QString below READ below NOTIFY belowChanged)
    Q_PROPERTY(QStringList suggestions READ suggestions NOTIFY belowChanged)
    Q_PROPERTY(QStringList history READ shownHistory NOTIFY belowChanged)
    // The body: "feed", "recommendations", "placeholder", "results" or "noMatches", and its
    // title and texts.
    Q_PROPERTY(QString body READ body NOTIFY bodyChanged)
    Q_PROPERTY(QString titleLabel READ titleLabel NOTIFY bodyChanged)
    Q_PROPERTY(QString titleNote READ titleNote NOTIFY bodyChanged)
    Q_PROPERTY(QString noMatches READ noMatches NOTIFY bodyChanged)
    Q_PROPERTY(vt::lists::KeyedList* results READ results CONSTANT)
    Q_PROPERTY(vt::lists::KeyedList* recommended READ recommended CONSTANT)
    Q_PROPERTY(vt::discover::DiscoverFilters* filters READ filters CONSTANT)
    Q_PROPERTY(vt::discover::DiscoverFeed* feed READ feed CONSTANT)
    Q_PROPERTY(vt::discover::FilterBarState* bar READ bar CONSTANT)
    Q_PROPERTY(bool onScreen READ onScreen WRITE setOnScreen NOTIFY onScreenChanged)

  public:
    static constexpr int kMaxLength = 60;
    static constexpr int kDebounceMs = 350;

    explicit SearchModel(QObject* parent = nullptr);
    SearchModel(CoreLink& core, InputClock& clock, SearchLink* link, std::optional<QString> country,
                QObject* parent = nullptr);
    ~SearchModel() override;

    // Follows the home rows and the search link, and loads the recent searches.
    Q_INVOKABLE void start();

    QString text() const { return text_; }
    QString query() const { return text_.trimmed(); }
    bool blank() const { return query().isEmpty(); }
    bool searching() const { return searching_; }
    QStringList suggestions() const;
    QStringList shownHistory() const { return history_.mid(0, 6); }
    QStringList history() const { return history_; }
    QString below() const;
    QString titleLabel() const;
    QString titleNote() const;
    QString body() const;
    QString noMatches() const;
    lists::KeyedList* results() { return &results_; }
    lists::KeyedList* recommended() { return &recommended_; }
    discover::DiscoverFilters* filters() { return filters_.get(); }
    discover::DiscoverFeed* feed() { return feed_.get(); }
    discover::FilterBarState* bar() { return &bar_; }
    bool onScreen() const { return onScreen_; }
    void setOnScreen(bool on);

    // False when the text is longer than 60 characters (nothing changes then).
    Q_INVOKABLE bool set(const QString& text, bool typed = false);
    Q_INVOKABLE void type(const QString& character) { set(text_ + character); }
    Q_INVOKABLE void deleteLast();
    Q_INVOKABLE void clear() { set({}); }
    // A card of the results grid is opened: the query joins the recent searches.
    Q_INVOKABLE void opened();
    Q_INVOKABLE void clearHistory();
    Q_INVOKABLE void fromLink();
    // The physical keyboard: true when the page took the key.
    Q_INVOKABLE bool onKey(int key, const QString& text, int modifiers);
    Q_INVOKABLE bool onBack();

    // The first 6 home rows' films and series, merged, IMDb ids first, at most 30.
    static QList<QJsonObject> recommendations(const QList<QList<QJsonObject>>& rows);
    static QList<QJsonObject> interleave(const QList<QList<QJsonObject>>& lists);

  signals:
    void textChanged();
    void belowChanged();
    void bodyChanged();
    void onScreenChanged();
    // Enter after typing: the first result card takes the focus.
    void focusResults();

  private:
    void loadHistory();
    void putFirst(const QString& query);
    void run(const QString& query);
    void rebuildRecommended();
    // Each group notifies when its values differ from the ones it last told.
    void tell();

    CoreLink& core_;
    InputClock& clock_;
    SearchLink* link_;
    std::unique_ptr<discover::DiscoverFilters> filters_;
    std::unique_ptr<discover::DiscoverFeed> feed_;
    discover::FilterBarState bar_;
    QString text_;
    bool searching_ = false;
    bool typed_ = false;
    std::optional<QList<QJsonObject>> results_list_;
    lists::KeyedList results_;
    lists::KeyedList recommended_;
    QStringList history_;
    QString historyProfile_;     // the profile id (and kids flag) the history was asked for
    QStringList openedSinceAsk_; // searches opened while "search.history" is out
    bool clearedSinceAsk_ = false;
    bool historyOut_ = false;
    int generation_ = 0;
    int debounce_ = 0;
    bool onScreen_ = false;
    bool started_ = false;
    QVariantList textTold_, belowTold_, bodyTold_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vt::search
