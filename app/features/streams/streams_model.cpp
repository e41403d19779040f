/*
 * Keeps one stream list in step with the core: a session opened under a token, views arriving as
 * events, and the flat rows and cards made from the latest view. showView is the path of each
 * view: it compares the cards, turns the new sections into row changes, then signals what moved.
 * sections_, firstRows_ and rowCount_ describe one layout, so they change together, between the
 * model's begin and end calls. Playing and downloading both ask the core for a link, and a reply
 * that comes after the list has closed is dropped.
 */
#include "features/streams/streams_model.h"
#include "frame/told.h"
#include "vantrel_names.h"

#include "bridge/json_read.h"
#include "features/streams/player_route.h"
#include "features/streams/start_download.h"
#include "state/records/play_start.h"
#include "state/records/title.h"

#include <QPointer>

#include <algorithm>

namespace vt::streams {
namespace {

// The keys are what QML reads from best and lastUsed; a field added to StreamCard reaches the
// screen only when it is added here too.
QVariantMap cardMap(const StreamCard& card) {
    return {{"shown", card.shown},
            {"playable", card.playable},
            {"key", card.key},
            {"message", card.message},
            {"pills", card.pills},
            {"heading", card.heading},
            {"description", card.description},
            {"note", card.note},
            {"noteAmber", card.noteAmber}};
}

} // namespace

// env_ is kept as a reference and used as late as the destructor, so the environment must outlive
// the model.
StreamsModel::StreamsModel(QObject* parent) : StreamsModel(titleEnv(), parent) {}

StreamsModel::StreamsModel(TitleEnv& env, QObject* parent) : QAbstractListModel(parent), env_(env) {
    // An empty view takes the same path as a real one, so cards, texts and rows have their empty
    // state before the first event.
    showView({});
}

StreamsModel::~StreamsModel() {
    close();
}

// Gives C++ callers what QML does through the properties. It must come before start(), which sends
// meta, video id and runtime to the core, and it signals nothing itself.
void StreamsModel::setRoute(QJsonObject meta, QString videoId, QString episodeLabel, QString notice,
                            QVariant runtime, qint64 routeSeq) {
    meta_ = std::move(meta);
    videoId_ = std::move(videoId);
    episodeLabel_ = std::move(episodeLabel);
    notice_ = std::move(notice);
    runtime_ = std::move(runtime);
    routeSeq_ = routeSeq;
}

// started_ is never reset, so a list that was started and closed can't be opened again.
void StreamsModel::start() {
    if (started_) return;
    started_ = true;
    token_ = env_.tokens.take();
    QPointer<StreamsModel> self(this);
    // Listening begins before the session is opened, so the first view can't arrive unheard. The
    // callback does nothing once the model is destroyed or closed.
    env_.streamEvents.listen(token_, [self](const QJsonObject& event) {
        if (self && !self->closed_) self->showView(event.value("view").toObject());
    });
    // An unset or null runtime goes out as JSON null; the key itself is there either way.
    const QJsonValue runtime =
        runtime_.isValid() && !runtime_.isNull() ? QJsonValue::fromVariant(runtime_) : QJsonValue();
    env_.core.send(names::cmd::streams_open,
                   {{"token", token_},
                    {"meta", meta_},
                    {"videoId", videoId_},
                    {"runtime", runtime},
                    {"display", QJsonObject{{"hdr", true}, {"dolbyVision", false}}}});
    // The token has just moved from -1 and the route's fields were set without a signal, so
    // bindings on the session group have to be told now.
    tell();
}

// A list that never started has no token and sends nothing. closed_ is set first, so anything that
// calls back from here on already finds the list closed.
void StreamsModel::close() {
    if (!started_ || closed_) return;
    closed_ = true;
    env_.streamEvents.drop(token_);
    env_.core.send(names::cmd::streams_close, {{"token", token_}});
}

void StreamsModel::showView(const QJsonObject& view) {
    view_ = view;
    const StreamViewText text = viewText(view);
    StreamCard best = bestCard(view);
    StreamCard lastUsed =
        text.noAddons ? StreamCard{} : lastUsedCard(view, env_.now().toMSecsSinceEpoch());
    // Of the view's texts only noAddons is shown by itself; searching and anime reach the
    // screen through the cards and the sections.
    const bool cardsChanged = !(best == best_ && lastUsed == lastUsed_);
    // Stored only after the comparison above, and before any row or card signal, so a handler that
    // reads the model back gets the new cards.
    text_ = text;
    best_ = std::move(best);
    lastUsed_ = std::move(lastUsed);
    replaceSections(listSections(view));
    // The local flag hides the signal of the same name, hence this->.
    if (cardsChanged) emit this->cardsChanged();
    tell();
}

// To be called after each change to a value listed here, or QML keeps the old one. Values that
// haven't moved cost no signal, so calling it too often does no harm.
void StreamsModel::tell() {
    if (changedSince(sessionTold_, {token(), titleLine(), backdrop()})) emit sessionChanged();
    if (changedSince(noticeTold_, {noticeText(), noticeIsStatus(), noAddons()}))
        emit noticeChanged();
    if (changedSince(busyTold_, {busy()})) emit busyChanged();
}

// Rows that stay keep their delegates. Sections are matched by their place in the view (the
// English one, then the groups by index); inside a kept section the entries equal at both
// ends stay, and only the rows between them change, come or go. Views grow by rows added to
// the end of their groups, so each event touches only the rows that really came.
void StreamsModel::replaceSections(std::vector<StreamSection> next) {
    size_t k = 0;
    // Both lists must rise by order, with no order twice. With old orders -1, 0, 2 and new ones
    // -1, 1, 2: -1 is updated, 0 is removed, 1 is inserted in its place and 2 is updated.
    for (StreamSection& section : next) {
        // k stays put while removing, because the next old section slides into its place.
        while (k < sections_.size() && sections_[k].order < section.order)
            removeSection(k);
        if (k < sections_.size() && sections_[k].order == section.order)
            updateSection(k, std::move(section));
        else
            insertSection(k, std::move(section));
        ++k;
    }
    // Old sections beyond the last new one are gone from the view.
    while (k < sections_.size())
        removeSection(k);
}

void StreamsModel::updateSection(size_t k, StreamSection next) {
    StreamSection& old = sections_[k];
    const int first = firstRows_[k] + 1; // the section's first stream row
    // a and b refer into old and next, so they may be read only until the move below; from there
    // on the counts taken here are used.
    const QJsonArray& a = old.streams;
    const QJsonArray& b = next.streams;
    const qsizetype na = a.size(), nb = b.size();
    // Every row shows the section's label: a new label changes them all.
    qsizetype same = 0, tail = 0;
    if (old.englishLabel == next.englishLabel) {
        while (same < std::min(na, nb) && a.at(same) == b.at(same))
            ++same;
        // The limit keeps an entry from being counted at both ends: with old x x and new x x x,
        // same is 2, so tail must stay 0 and one row is inserted.
        while (tail < std::min(na, nb) - same && a.at(na - 1 - tail) == b.at(nb - 1 - tail))
            ++tail;
    }
    // Example: old A B C D, new A X Y Z D. same and tail are 1, the middles 2 and 3, so one row is
    // inserted at first + 3 and the rows first + 1 and first + 2 are reported as changed.
    const qsizetype oldMiddle = na - same - tail, newMiddle = nb - same - tail;
    const bool headerChanged = !(old.header == next.header);
    if (newMiddle > oldMiddle) {
        const int from = first + int(same + oldMiddle);
        beginInsertRows({}, from, from + int(newMiddle - oldMiddle) - 1);
        old = std::move(next);
        // Section k keeps its first row; only the sections after it shift.
        placeFrom(k + 1);
        endInsertRows();
    } else if (oldMiddle > newMiddle) {
        const int from = first + int(same + newMiddle);
        beginRemoveRows({}, from, from + int(oldMiddle - newMiddle) - 1);
        old = std::move(next);
        placeFrom(k + 1);
        endRemoveRows();
    } else {
        old = std::move(next);
        // No row moves here, but the call still drops the cached row, whose text may be out of
        // date.
        placeFrom(k + 1);
    }
    // Sent after the rows have come or gone, since these indexes belong to the new layout.
    if (headerChanged) emit dataChanged(index(first - 1), index(first - 1));
    // Only rows that were there before and still are; inserted rows are read fresh by the views
    // anyway.
    if (const qsizetype changed = std::min(oldMiddle, newMiddle); changed > 0)
        emit dataChanged(index(first + int(same)), index(first + int(same + changed) - 1));
}

void StreamsModel::insertSection(size_t k, StreamSection next) {
    const int from = k < sections_.size() ? firstRows_[k] : rowCount_;
    // A section takes one row more than it has streams: three streams inserted at row 5 fill rows
    // 5 to 8.
    beginInsertRows({}, from, from + int(next.streams.size()));
    sections_.insert(sections_.begin() + qsizetype(k), std::move(next));
    firstRows_.insert(firstRows_.begin() + qsizetype(k), from);
    placeFrom(k);
    endInsertRows();
}

void StreamsModel::removeSection(size_t k) {
    const int from = firstRows_[k];
    beginRemoveRows({}, from, from + int(sections_[k].streams.size()));
    sections_.erase(sections_.begin() + qsizetype(k));
    firstRows_.erase(firstRows_.begin() + qsizetype(k));
    placeFrom(k);
    endRemoveRows();
}

// Counts on from the end of section k - 1, and k may equal the number of sections, which only
// renews rowCount_. Sections of 2 and 3 streams start at rows 0 and 3, and rowCount_ becomes 7.
void StreamsModel::placeFrom(size_t k) {
    itemRow_ = -1;
    int row = k == 0 ? 0 : firstRows_[k - 1] + 1 + int(sections_[k - 1].streams.size());
    for (; k < sections_.size(); ++k) {
        firstRows_[k] = row;
        row += 1 + int(sections_[k].streams.size());
    }
    rowCount_ = row;
}

// The row must lie in the list. With first rows 0 and 3, row 2 gives the first section and index
// 1, row 3 the second section and index -1. The pointer holds only until the sections change.
std::pair<const StreamSection*, qsizetype> StreamsModel::at(int row) const {
    const auto after = std::upper_bound(firstRows_.begin(), firstRows_.end(), row);
    const size_t k = size_t(after - firstRows_.begin()) - 1;
    return {&sections_[k], qsizetype(row - firstRows_[k]) - 1};
}

// Returns the one cached row, so the reference is good only until another row is asked for.
const StreamListItem& StreamsModel::item(int row) const {
    if (itemRow_ != row) {
        const auto [section, i] = at(row);
        item_ = i < 0 ? section->header : sectionRow(*section, i);
        itemRow_ = row;
    }
    return item_;
}

int StreamsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rowCount_;
}

QVariant StreamsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount_) return {};
    const StreamListItem& item = this->item(index.row());
    switch (role) {
    case KindRole:
        return item.kind == StreamListItem::header ? QStringLiteral("header")
                                                   : QStringLiteral("row");
    case NameRole:
        return item.name;
    case LineRole:
        return item.line;
    case AddonNameRole:
        return item.addonName;
    case BadgesRole:
        return item.badges;
    case DescriptionRole:
        return item.description;
    case ReasonRole:
        return item.reason;
    case KeyRole:
        return item.key;
    case PlayableRole:
        return item.playable;
    default:
        return {};
    }
}

QHash<int, QByteArray> StreamsModel::roleNames() const {
    return {{KindRole, "kind"},           {NameRole, "name"},     {LineRole, "line"},
            {AddonNameRole, "addonName"}, {BadgesRole, "badges"}, {DescriptionRole, "description"},
            {ReasonRole, "reason"},       {KeyRole, "key"},       {PlayableRole, "playable"}};
}

QString StreamsModel::titleLine() const {
    const QString name = MetaPreview(meta_).name();
    if (episodeLabel_.isEmpty()) return name;
    return name + QString::fromUtf8("  ·  ") + episodeLabel_;
}

QString StreamsModel::backdrop() const {
    const MetaPreview preview(meta_);
    const QString url = preview.backdropUrl();
    return url.isEmpty() ? preview.poster() : url;
}

// A running play's status hides an error, and an error hides the notice, which holds the route's
// note or a download's progress.
QString StreamsModel::noticeText() const {
    if (!status_.isEmpty()) return status_;
    if (!error_.isEmpty()) return error_;
    return notice_;
}

QVariantMap StreamsModel::best() const {
    return cardMap(best_);
}

QVariantMap StreamsModel::lastUsed() const {
    return cardMap(lastUsed_);
}

QJsonObject StreamsModel::entry(const QString& key) const {
    return findEntry(view_, key);
}

void StreamsModel::play(const QString& key) {
    // One play at a time: busy_ stays set until the reply.
    if (busy_ || closed_) return;
    // Read for the status line only; the key is sent even when the latest view no longer has the
    // entry.
    const QJsonObject chosen = entry(key);
    busy_ = true;
    error_.clear();
    if (vt::json::isTrue(chosen.value("torrent"))) {
        const QString provider =
            vt::json::text(chosen.value("debrid").toObject().value("provider"));
        status_ = "Getting the link from " +
                  (provider.isEmpty() ? QStringLiteral("your debrid service") : provider) +
                  QString::fromUtf8("…");
    }
    tell();
    QPointer<StreamsModel> self(this);
    env_.core.call(names::cmd::streams_play, {{"token", token_}, {"key", key}},
                   [self](tl::expected<QJsonValue, QString> reply) {
                       if (!self || self->closed_) return;
                       StreamsModel& m = *self;
                       // Cleared whatever the reply says, or it would go on hiding the error set
                       // below.
                       m.status_.clear();
                       if (!reply) {
                           m.error_ = reply.error();
                       } else {
                           const PlayStart start(reply->toObject());
                           if (!start.ok()) {
                               m.error_ = start.message();
                           } else if (m.env_.nav.isTop(m.routeSeq_)) {
                               // If another screen has come on top while the link was fetched, the
                               // player is not opened over it.
                               m.env_.nav.push(player::route(m.env_.host, reply->toObject(),
                                                             m.meta_, m.videoId_, m.episodeLabel_,
                                                             m.runtime_));
                           }
                       }
                       m.busy_ = false;
                       m.tell();
                   });
}

// Uses the same command as play to get the link, but leaves busy_ alone and opens no player.
void StreamsModel::download(const QString& key) {
    if (closed_) return;
    // Taken now, because the view may have changed by the time the link arrives.
    const QString source = oneLine(vt::json::text(entry(key).value("name")));
    // An old error would hide the progress notice.
    error_.clear();
    notice_ = QString::fromUtf8("Getting the link…");
    tell();
    QPointer<StreamsModel> self(this);
    env_.core.call(
        names::cmd::streams_play, {{"token", token_}, {"key", key}},
        [self, source](tl::expected<QJsonValue, QString> reply) {
            if (!self || self->closed_) return;
            StreamsModel& m = *self;
            if (!reply) {
                m.notice_ = reply.error();
                m.tell();
                return;
            }
            const PlayStart start(reply->toObject());
            if (!start.ok()) {
                m.notice_ =
                    start.message().isEmpty() ? QString::fromUtf8(kCantDownload) : start.message();
                m.tell();
                return;
            }
            const DownloadRequest request{m.episodeLabel_, start.headers(),
                                          m.meta_,         source.isNull() ? QString("") : source,
                                          start.url(),     m.videoId_};
            // The list can also close between the link's arrival and this text, so the check is
            // made again.
            startDownload(m.env_.core, request, [self](const QString& text) {
                if (!self || self->closed_) return;
                self->notice_ = text;
                self->tell();
            });
        });
}

} // namespace vt::streams
