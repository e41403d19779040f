/*
 * Fills the anime tab from a fixed table of rows, each answered by one discover request. loadRows
 * drops the previous answers and starts the first batch. Each reply is stored under its row
 * number, and rebuild turns the table and the stored answers into the list the page shows. The
 * last reply of a batch starts the next one, as long as no error is set. run_ and alive_ guard the
 * replies, so one from an earlier load or for a destroyed model is ignored.
 */
#include "features/anime/anime_model.h"
#include "vantrel_names.h"

#include "frame/feature_env.h"
#include "lists/title_entries.h"

#include <QJsonArray>
#include <algorithm>

namespace vt::anime {

using discover::Kind;

// Table order is both display order and request order, and a row's index is its key in answers_,
// rowModels_ and rows_.
const QList<RowSpec>& rowSpecs() {
    static const QList<RowSpec> specs = [] {
        auto sorted = [](const char* type, const char* sort) {
            return QJsonObject{{"type", type}, {"sort", sort}};
        };
        auto top = [](const char* type) {
            return QJsonObject{{"type", type}, {"sort", "top"}, {"minVotes", 200}};
        };
        auto genre = [](int id) {
            return QJsonObject{{"type", "anime"}, {"genres", QJsonArray{id}}};
        };
        return QList<RowSpec>{{"Popular Anime", sorted("anime", "popular")},
                              {"Top Rated Anime", top("anime")},
                              {"New Anime", sorted("anime", "newest")},
                              {"Anime Movies", sorted("anime_movie", "popular")},
                              {"Top Rated Anime Movies", top("anime_movie")},
                              {"Action", genre(28)},
                              {"Comedy", genre(35)},
                              {"Romance", genre(10749)},
                              {"Fantasy", genre(14)},
                              {"Sci-Fi", genre(878)},
                              {"Drama", genre(18)},
                              {"Mystery", genre(9648)},
                              {"Horror", genre(27)}};
    }();
    return specs;
}

AnimeModel::AnimeModel(QObject* parent)
    : AnimeModel(programEnv().core, programEnv().clock, std::nullopt, parent) {
    // Only this constructor follows the tab; a model given its core and clock directly stays off
    // screen until setOnScreen is called.
    programEnv().nav.followTab(this, AppTab::anime, [this](bool on) { setOnScreen(on); });
}

AnimeModel::AnimeModel(CoreLink& core, InputClock& clock, std::optional<QString> country,
                       QObject* parent)
    : QObject(parent), core_(core), filters_(std::make_unique<discover::DiscoverFilters>(
                                        QList<Kind>{Kind::anime, Kind::animeMovies},
                                        QList<Kind>{Kind::animeMovies}, std::move(country))),
      feed_(std::make_unique<discover::DiscoverFeed>(*filters_, core, clock)) {
    // Entries in rows_ point at these lists, so they are made once and kept across reloads.
    for (qsizetype i = 0; i < rowSpecs().size(); ++i)
        rowModels_.push_back(std::make_unique<lists::KeyedList>());
    // showFeed is read from the filters, so their changes have to be passed on as changed.
    connect(filters_.get(), &discover::DiscoverFilters::choicesChanged, this, &AnimeModel::changed);
}

void AnimeModel::setOnScreen(bool on) {
    if (on == onScreen_) return;
    onScreen_ = on;
    emit changed();
}

void AnimeModel::loadRows() {
    error_.clear();
    answers_.clear();
    // Raised before any new request, so replies of the previous load no longer match.
    ++run_;
    rebuild();
    loadBatch(0, run_);
}

// Asks for rows first up to last: from 12, last is min(15, 13) = 13, so one request goes out and
// the next call, from 13, returns at once.
void AnimeModel::loadBatch(int first, int run) {
    const int total = int(rowSpecs().size());
    if (first >= total) return;
    const int last = std::min(first + kBatch, total);
    // Holds the full batch size before the first call, so no early reply can bring it to zero.
    auto outstanding = std::make_shared<int>(last - first);
    std::weak_ptr<bool> alive = alive_;
    for (int row = first; row < last; ++row) {
        QJsonObject args = rowSpecs()[row].args;
        args.insert("page", 0);
        core_.call(names::cmd::discover, args,
                   [this, alive, row, run, last, outstanding](tl::expected<QJsonValue, QString> r) {
                       // alive is tested first, because run_ belongs to the model.
                       if (alive.expired() || run != run_) return;
                       if (r)
                           answers_[row] = lists::objectsOf(r->toObject().value("items"));
                       else if (error_.isEmpty())
                           error_ = r.error();
                       rebuild();
                       // Failures count down too, so the batch ends either way.
                       if (--*outstanding == 0 && error_.isEmpty()) loadBatch(last, run);
                   });
    }
}

void AnimeModel::rebuild() {
    QList<lists::KeyedList::Entry> list;
    for (int row = 0; row < int(rowSpecs().size()); ++row) {
        const auto answer = answers_.find(row);
        const bool loading = answer == answers_.end();
        // An answered row without items is left out; the others keep their keys.
        if (!loading && answer->second.isEmpty()) continue;
        lists::KeyedList* model = rowModels_[row].get();
        model->update(loading ? QList<lists::KeyedList::Entry>()
                              : lists::titleEntries(answer->second));
        const QString key = QString::number(row);
        list.append({key,
                     {{"kind", "catalog"},
                      {"title", QString::fromUtf8(rowSpecs()[row].title)},
                      {"addonName", QString()},
                      {"loading", loading}},
                     model});
    }
    rows_.update(std::move(list));
    emit changed();
}

} // namespace vt::anime
