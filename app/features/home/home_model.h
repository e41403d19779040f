#pragma once
// HomeModel: the home tab. It follows the "home", "progress" and "upcoming" states and the
// collection rails, and lays them out as one vertical list of rows: the continue row, the
// catalogue rows (a row that finished empty is left out), the collection rails after the
// second catalogue row, and a placeholder row while the home state holds no rows. Each row
// has its own item model, kept by key, so an update rebuilds only what changed.
//
// When no catalogue row has anything to show — every row came back empty, or the home state
// still holds no rows kWaitMs after the start — the placeholder gives way to an "empty" row
// that says so, names the add-ons that gave nothing and leads to Settings › Add-ons.
//
// The hero is picked once at random from the first suitable titles; after that only a card
// that stays active for 280 ms replaces it (and the backdrop behind the main screen).

#include "features/collections/collections.h"
#include "frame/feature_env.h"
#include "lists/keyed_list.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <map>
#include <memory>

namespace vt::home {

class HomeModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vt::lists::KeyedList* rows READ rows CONSTANT)
    // The hero: {key, id, type, name, logoUrl, rating, releaseInfo, kindLabel, genres,
    // description, item}; empty when there is none yet.
    Q_PROPERTY(QVariantMap hero READ hero NOTIFY heroChanged)
    // The picture behind the main screen that the hero asks for.
    Q_PROPERTY(QString backdrop READ backdrop NOTIFY heroChanged)
    // Whether the screen is on screen; a candidate's timer acts only then.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)

  public:
    static constexpr int kCandidateMs = 280;
    // After a profile change, how long the hero waits for that profile's rows.
    static constexpr int kRowsWaitMs = 2000;
    static constexpr int kWaitMs = 10000;
    using Now = std::function<QDateTime()>;
    using Pick = std::function<int(int size)>; // an index below size

    explicit HomeModel(QObject* parent = nullptr);
    HomeModel(CoreLink& core, InputClock& clock, collections::Collections& rails, Now now,
              Pick pick, QObject* parent = nullptr);
    ~HomeModel() override;

    // Follows the states from their last values on and loads the collections.
    Q_INVOKABLE void start();

    lists::KeyedList* rows() { return &rows_; }
    lists::KeyedList* rowModel(const QString& key) const;
    QVariantMap hero() const { return hero_; }
    QString backdrop() const { return backdrop_; }
    bool shown() const { return shown_; }
    void setShown(bool shown);

    // A card became active (focused or under the mouse): its title (a MetaPreview's fields).
    Q_INVOKABLE void candidate(const QVariantMap& title);
    // The empty row's button: the Add-ons section of the Settings tab.
    Q_INVOKABLE void openAddons();

  signals:
    void heroChanged();
    void shownChanged();

  private:
    void rebuild();
    void rebuildContinue();
    void pickInitialHero();
    // The home rows held hold at least one title.
    bool heldTitles() const;
    void setHero(const QJsonObject& title, const QString& backdrop);
    lists::KeyedList* ownRow(const QString& key);

    CoreLink& core_;
    InputClock& clock_;
    collections::Collections& rails_;
    Now now_;
    Pick pick_;
    lists::KeyedList rows_;
    lists::KeyedList continue_;
    std::map<QString, std::unique_ptr<lists::KeyedList>> rowModels_;
    QVariantMap hero_;
    QString backdrop_;
    int timer_ = 0;
    // The profile (id and kids flag) the hero was picked for; after a change the hero waits for
    // that profile's rows, so a kids profile never sees a title its rows withhold.
    QString heroProfile_;
    bool heroWaitsForRows_ = false;
    // A kids profile's home until the core sends its rows: the titles held are another
    // profile's, neither shown nor taken for the hero.
    bool heldRowsForeign_ = false;
    int waitTimer_ = 0;
    bool waited_ = false;
    bool shown_ = true;
    bool started_ = false;
};

} // namespace vt::home
