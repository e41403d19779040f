#pragma once
// DiscoverFeed: the pages of "discover" answers for one set of filters. A change of the
// arguments empties the feed and, while the filters are active, loads page 0 again after
// 350 ms; answers of older filters are dropped by generation. Further pages load near the
// end of the grid, and at once while a page is too short to scroll.

#include "features/search/discover_filters.h"
#include "frame/feature_env.h"
#include "lists/keyed_list.h"

#include <QObject>
#include <QSet>
#include <QtQml/qqmlregistration.h>

namespace vt::discover {

class DiscoverFeed : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the search and anime pages.")
    Q_PROPERTY(vt::lists::KeyedList* items READ items CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool end READ end NOTIFY changed)
    Q_PROPERTY(bool pending READ pending NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // What the results area shows: "grid", "error", "placeholder" or "empty".
    Q_PROPERTY(QString state READ state NOTIFY changed)

  public:
    static constexpr int kDebounceMs = 350;

    DiscoverFeed(DiscoverFilters& filters, CoreLink& core, InputClock& clock,
                 QObject* parent = nullptr);
    ~DiscoverFeed() override;

    lists::KeyedList* items() { return &items_; }
    bool loading() const { return loading_; }
    bool end() const { return end_; }
    bool pending() const { return pending_; }
    QString error() const { return error_; }
    int page() const { return page_; }
    QString state() const;

    Q_INVOKABLE void load();
    // The grid reports its scroll position and how far it can scroll; the feed loads the next
    // page within 700 px of the end. `exists` false when no grid shows.
    Q_INVOKABLE void scrolled(double position, double largest);
    Q_INVOKABLE void setGrid(bool exists, double scrollable);

  signals:
    void changed();
    // The grid goes back to its top (the filters changed).
    void toTop();

  private:
    void filtersChanged();
    void answered(int generation, int pageAsked, qint64 startedUs, const QJsonValue& reply);

    DiscoverFilters& filters_;
    CoreLink& core_;
    InputClock& clock_;
    lists::KeyedList items_;
    QSet<QString> keys_;
    bool loading_ = false, end_ = false, pending_ = false;
    QString error_;
    int page_ = 0;
    int generation_ = 0;
    QString argsText_;
    int timer_ = 0;
    bool gridExists_ = false;
    double gridScrollable_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vt::discover
