#pragma once
// AnimeModel: the anime tab. Thirteen fixed rows of "discover" answers, asked three at a
// time; a failing batch stops the load and the page offers "Try again". Once a filter is set,
// or the kind is Anime Movies, the page shows the discover feed in place of the rows; the
// rows already loaded are kept for when it goes back.

#include "features/search/discover_feed.h"
#include "features/search/discover_filters.h"
#include "features/search/filter_bar.h"
#include "frame/feature_env.h"
#include "lists/keyed_list.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <map>
#include <memory>
#include <optional>

namespace vt::anime {

struct RowSpec {
    const char* title;
    QJsonObject args; // without "page"
};
const QList<RowSpec>& rowSpecs();

class AnimeModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vt::lists::KeyedList* rows READ rows CONSTANT)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool showFeed READ showFeed NOTIFY changed)
    Q_PROPERTY(vt::discover::DiscoverFilters* filters READ filters CONSTANT)
    Q_PROPERTY(vt::discover::DiscoverFeed* feed READ feed CONSTANT)
    Q_PROPERTY(vt::discover::FilterBarState* bar READ bar CONSTANT)
    Q_PROPERTY(bool onScreen READ onScreen WRITE setOnScreen NOTIFY changed)

  public:
    static constexpr int kBatch = 3;

    explicit AnimeModel(QObject* parent = nullptr);
    AnimeModel(CoreLink& core, InputClock& clock, std::optional<QString> country,
               QObject* parent = nullptr);

    Q_INVOKABLE void start() { loadRows(); }
    Q_INVOKABLE void loadRows();

    lists::KeyedList* rows() { return &rows_; }
    QString error() const { return error_; }
    bool showFeed() const { return filters_->active(); }
    discover::DiscoverFilters* filters() { return filters_.get(); }
    discover::DiscoverFeed* feed() { return feed_.get(); }
    discover::FilterBarState* bar() { return &bar_; }
    bool onScreen() const { return onScreen_; }
    void setOnScreen(bool on);
    Q_INVOKABLE bool onBack() { return onScreen_ && bar_.closePanel(); }

  signals:
    void changed();

  private:
    void loadBatch(int first, int run);
    void rebuild();

    CoreLink& core_;
    std::unique_ptr<discover::DiscoverFilters> filters_;
    std::unique_ptr<discover::DiscoverFeed> feed_;
    discover::FilterBarState bar_;
    std::map<int, QList<QJsonObject>> answers_;
    std::vector<std::unique_ptr<lists::KeyedList>> rowModels_;
    lists::KeyedList rows_;
    QString error_;
    int run_ = 0; // counts loads, so a retry drops the answers of the one before
    bool onScreen_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vt::anime
