#include "streams_model.h"

#include "json_read.h"
#include "play_start.h"
#include "start_download.h"
#include "title.h"

#include <QHash>
#include <QPointer>

namespace vt::titles {
namespace {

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

StreamsModel::StreamsModel(QObject* parent) : StreamsModel(TitleEnv::instance(), parent) {}

StreamsModel::StreamsModel(TitleEnv& env, QObject* parent) : QAbstractListModel(parent), env_(env) {
    showView({});
}

StreamsModel::~StreamsModel() {
    close();
}

void StreamsModel::setRoute(QJsonObject meta, QString videoId, QString episodeLabel, QString notice,
                            QVariant runtime, qint64 routeSeq) {
    meta_ = std::move(meta);
    videoId_ = std::move(videoId);
    episodeLabel_ = std::move(episodeLabel);
    notice_ = std::move(notice);
    runtime_ = std::move(runtime);
    routeSeq_ = routeSeq;
}

void StreamsModel::start() {
    if (started_) return;
    started_ = true;
    token_ = env_.tokens.take();
    QPointer<StreamsModel> self(this);
    env_.streamEvents.listen(token_, [self](const QJsonObject& event) {
        if (self && !self->closed_) self->showView(event.value("view").toObject());
    });
    const QJsonValue runtime =
        runtime_.isValid() && !runtime_.isNull() ? QJsonValue::fromVariant(runtime_) : QJsonValue();
    env_.core.send("streams.open",
                   {{"token", token_},
                    {"meta", meta_},
                    {"videoId", videoId_},
                    {"runtime", runtime},
                    {"display", QJsonObject{{"hdr", true}, {"dolbyVision", false}}}});
    emit changed();
}

void StreamsModel::close() {
    if (!started_ || closed_) return;
    closed_ = true;
    env_.streamEvents.drop(token_);
    env_.core.send("streams.close", {{"token", token_}});
}

void StreamsModel::showView(const QJsonObject& view) {
    view_ = view;
    const StreamViewText text = viewText(view);
    StreamCard best = bestCard(view);
    StreamCard lastUsed =
        text.noAddons ? StreamCard{} : lastUsedCard(view, env_.now().toMSecsSinceEpoch());
    const bool textChanged = !(text.noAddons == text_.noAddons &&
                               text.searching == text_.searching && text.anime == text_.anime);
    const bool cardsChanged = !(best == best_ && lastUsed == lastUsed_);
    text_ = text;
    best_ = std::move(best);
    lastUsed_ = std::move(lastUsed);
    replaceLines(listLines(view));
    if (cardsChanged) emit this->cardsChanged();
    if (textChanged) emit changed();
}

// Rows that stay keep their delegates: walking both lists in order, a row of the old list
// that the new one no longer has is removed, a new row is inserted where it appears, and a
// kept row changes in place only when its entry differs. Views grow by rows added inside
// their groups, so each event touches only the rows that really came or went.
void StreamsModel::replaceLines(std::vector<StreamListLine> next) {
    QHash<QString, int> wanted;
    wanted.reserve(qsizetype(next.size()));
    for (size_t i = 0; i < next.size(); ++i)
        wanted.insert(next[i].id, int(i));
    size_t at = 0; // position in lines_, which becomes next as we go
    size_t i = 0;  // position in next
    while (i < next.size() || at < lines_.size()) {
        if (at < lines_.size() && i < next.size() && lines_[at].line.id == next[i].id) {
            if (!(lines_[at].line == next[i])) {
                lines_[at] = Line{std::move(next[i]), std::nullopt};
                const QModelIndex changedAt = index(int(at));
                emit dataChanged(changedAt, changedAt);
            }
            ++at, ++i;
            continue;
        }
        // Old rows that are gone (or come later in the new order), as one range.
        size_t gone = at;
        while (gone < lines_.size() && (i >= next.size() || lines_[gone].line.id != next[i].id) &&
               wanted.value(lines_[gone].line.id, -1) < int(i))
            ++gone;
        if (gone > at) {
            beginRemoveRows({}, int(at), int(gone - 1));
            lines_.erase(lines_.begin() + qsizetype(at), lines_.begin() + qsizetype(gone));
            endRemoveRows();
            continue;
        }
        // New rows up to the next kept one, as one range.
        size_t until = i;
        while (until < next.size() && (at >= lines_.size() || next[until].id != lines_[at].line.id))
            ++until;
        if (until == i) { // the old row comes later: it goes, and returns in its new place
            beginRemoveRows({}, int(at), int(at));
            lines_.erase(lines_.begin() + qsizetype(at));
            endRemoveRows();
            continue;
        }
        beginInsertRows({}, int(at), int(at + (until - i) - 1));
        std::vector<Line> added;
        added.reserve(until - i);
        for (size_t k = i; k < until; ++k)
            added.push_back(Line{std::move(next[k]), std::nullopt});
        lines_.insert(lines_.begin() + qsizetype(at), std::make_move_iterator(added.begin()),
                      std::make_move_iterator(added.end()));
        endInsertRows();
        at += until - i;
        i = until;
    }
}

const StreamListItem& StreamsModel::item(int row) const {
    const Line& line = lines_[size_t(row)];
    if (!line.item) line.item = lineItem(line.line);
    return *line.item;
}

int StreamsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(lines_.size());
}

QVariant StreamsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(lines_.size())) return {};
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
    if (busy_ || closed_) return;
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
    emit changed();
    QPointer<StreamsModel> self(this);
    env_.core.call("streams.play", {{"token", token_}, {"key", key}},
                   [self](tl::expected<QJsonValue, QString> reply) {
                       if (!self || self->closed_) return;
                       StreamsModel& m = *self;
                       m.status_.clear();
                       if (!reply) {
                           m.error_ = reply.error();
                       } else {
                           const PlayStart start(reply->toObject());
                           if (!start.ok()) {
                               m.error_ = start.message();
                           } else if (m.env_.nav.isTop(m.routeSeq_)) {
                               m.env_.nav.pushPlayer(reply->toObject(), m.meta_, m.videoId_,
                                                     m.episodeLabel_, m.runtime_);
                           }
                       }
                       m.busy_ = false;
                       emit m.changed();
                   });
}

void StreamsModel::download(const QString& key) {
    if (closed_) return;
    const QString source = oneLine(vt::json::text(entry(key).value("name")));
    error_.clear();
    notice_ = QString::fromUtf8("Getting the link…");
    emit changed();
    QPointer<StreamsModel> self(this);
    env_.core.call(
        "streams.play", {{"token", token_}, {"key", key}},
        [self, source](tl::expected<QJsonValue, QString> reply) {
            if (!self || self->closed_) return;
            StreamsModel& m = *self;
            if (!reply) {
                m.notice_ = reply.error();
                emit m.changed();
                return;
            }
            const PlayStart start(reply->toObject());
            if (!start.ok()) {
                m.notice_ =
                    start.message().isEmpty() ? QString::fromUtf8(kCantDownload) : start.message();
                emit m.changed();
                return;
            }
            const DownloadRequest request{m.episodeLabel_, start.headers(),
                                          m.meta_,         source.isNull() ? QString("") : source,
                                          start.url(),     m.videoId_};
            startDownload(m.env_.core, request, [self](const QString& text) {
                if (!self || self->closed_) return;
                self->notice_ = text;
                emit self->changed();
            });
        });
}

} // namespace vt::titles
