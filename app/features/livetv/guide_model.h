#pragma once
// LiveGuideModel: one guide of the live tab, the rows of the shown channels over one 4-hour
// window. Rows ask for their programmes only when built (want()); the ids asked within 60 ms
// go to LiveTv.guide together, and an id is asked at most once per guide, so scrolling back
// costs nothing and a failed request leaves "No guide for this channel" for the guide's life.
// Moving the window starts a new guide on the same rows: the channels stay, the programmes,
// the asked ids and the counts start afresh, and windowMoved() has the built rows ask again.
// Blocks, labels and the now-line are laid out here on the time line's width.
//
// QML roles: channelId, number, name, logo, favorite, answered (false until the guide came),
// blocks ([{x, width, live, past, catchup, title, times, tooltip, bright}]).
// QML: timelineWidth (set by the view), labels ([{x, text}]), nowX (-1 when outside),
// windowMoved(), want(row), play(row), open(row, block) → a dialog's texts or an empty map
// when it played, toggleFavorite(row).

#include "features/livetv/live_tv.h"
#include "frame/feature_env.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace vt::livetv {

class LiveGuideModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the live tab.")
    Q_PROPERTY(qreal timelineWidth READ timelineWidth WRITE setTimelineWidth NOTIFY layoutChanged)
    Q_PROPERTY(QVariantList labels READ labels NOTIFY layoutChanged)
    Q_PROPERTY(qreal nowX READ nowX NOTIFY layoutChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int requests READ requests NOTIFY requestsChanged)
    Q_PROPERTY(int sentIds READ sentIds NOTIFY requestsChanged)

  public:
    enum Role {
        ChannelIdRole = Qt::UserRole + 1,
        NumberRole,
        NameRole,
        LogoRole,
        FavoriteRole,
        AnsweredRole,
        BlocksRole
    };
    // What opening a programme did.
    enum class Opened { playedLive, backToMiniPlayer, catchup, dialog, nothing };

    LiveGuideModel(FeatureEnv& env, ChannelList channels, QDateTime from, QDateTime to,
                   QObject* parent = nullptr);
    ~LiveGuideModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // A new channel list under the same guide: fetched programmes and asked ids stay.
    void setChannels(ChannelList channels);
    // Whether the rows are already these channels (a new state with the same list keeps them).
    bool sameChannels(const ChannelList& channels) const;
    // A new guide for another window on the same channels; answers still on their way for the
    // old window are dropped.
    void setWindow(const QDateTime& from, const QDateTime& to);
    QDateTime from() const { return from_; }
    QDateTime to() const { return to_; }
    // The time the rows are drawn at (the screen's clock moves it every minute).
    void setNow(const QDateTime& now);

    qreal timelineWidth() const { return width_; }
    void setTimelineWidth(qreal width);
    QVariantList labels() const;
    qreal nowX() const;
    int count() const { return int(channels_.size()); }
    int requests() const { return requests_; }
    // The ids the requests carried, all told (as many as were asked when none went twice).
    int sentIds() const { return sentIds_; }
    // The position of a time on the time line, within [0, timeline width].
    qreal x(const QDateTime& t) const;
    // The block widths: x(end) - x(start) - 3 within [2, timeline width].
    qreal blockWidth(const LiveProgram& p) const;

    Q_INVOKABLE void want(int row);
    Q_INVOKABLE void play(int row);
    Q_INVOKABLE QVariantMap open(int row, int block);
    Q_INVOKABLE void toggleFavorite(int row);
    // The programme dialog's texts: heading, title, times, desc, note.
    QVariantMap dialogTexts(const LiveChannel& channel, const LiveProgram& p) const;
    Opened lastOpened() const { return lastOpened_; }
    bool asked(const QString& id) const { return asked_.contains(id); }

  signals:
    void layoutChanged();
    void countChanged();
    void requestsChanged();
    void windowMoved();

  private:
    void fire();
    QVariantList blocksOf(const QString& id) const;
    QStringList ids() const;
    void playChannel(const LiveChannel& channel);

    FeatureEnv& env_;
    ChannelList channels_;
    QDateTime from_;
    QDateTime to_;
    QDateTime now_;
    qreal width_ = 0;
    QHash<QString, ProgramList> programs_;
    QSet<QString> asked_;
    QStringList pending_;
    int batch_ = 0;
    int requests_ = 0;
    int sentIds_ = 0;
    Opened lastOpened_ = Opened::nothing;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vt::livetv
