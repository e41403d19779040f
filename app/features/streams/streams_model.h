#pragma once
// StreamsModel: one open stream list. It takes its token when it starts, opens the core's
// stream session ("streams.open"), shows the latest "streams" view of its token, plays a
// chosen entry ("streams.play" → the player, while its route is on top) and queues downloads.
// Its session closes ("streams.close") exactly once, when the list leaves the stack.
//
// As an item model it holds the list below the cards: section headers and stream rows.
// Each new view changes only the rows that differ, so a growing list keeps its delegates;
// a row's texts are read from its entry only when something asks for them.

#include "features/streams/stream_view.h"
#include "features/streams/title_env.h"

#include <QAbstractListModel>
#include <QJsonObject>
#include <QQmlParserStatus>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <utility>
#include <vector>

namespace vt::streams {

class StreamsModel : public QAbstractListModel, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // The route's fields, set once before the list starts.
    Q_PROPERTY(QJsonObject meta MEMBER meta_)
    Q_PROPERTY(QString videoId MEMBER videoId_)
    Q_PROPERTY(QString episodeLabel MEMBER episodeLabel_)
    Q_PROPERTY(QString notice MEMBER notice_)
    Q_PROPERTY(QVariant runtime MEMBER runtime_)
    Q_PROPERTY(qint64 routeSeq MEMBER routeSeq_)

    // The session and the title it lists; what the screen says above the list; the cards; a
    // play in progress. Each group notifies only when one of its own values moved.
    Q_PROPERTY(qint64 token READ token NOTIFY sessionChanged)
    Q_PROPERTY(QString titleLine READ titleLine NOTIFY sessionChanged)
    Q_PROPERTY(QString backdrop READ backdrop NOTIFY sessionChanged)
    Q_PROPERTY(QString noticeText READ noticeText NOTIFY noticeChanged)
    Q_PROPERTY(bool noticeIsStatus READ noticeIsStatus NOTIFY noticeChanged)
    Q_PROPERTY(bool noAddons READ noAddons NOTIFY noticeChanged)
    Q_PROPERTY(QVariantMap best READ best NOTIFY cardsChanged)
    Q_PROPERTY(QVariantMap lastUsed READ lastUsed NOTIFY cardsChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

  public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        NameRole,
        LineRole,
        AddonNameRole,
        BadgesRole,
        DescriptionRole,
        ReasonRole,
        KeyRole,
        PlayableRole
    };

    explicit StreamsModel(QObject* parent = nullptr);
    StreamsModel(TitleEnv& env, QObject* parent = nullptr);
    ~StreamsModel() override;

    void setRoute(QJsonObject meta, QString videoId, QString episodeLabel, QString notice,
                  QVariant runtime, qint64 routeSeq);
    // Takes the token, listens and opens the session; once.
    Q_INVOKABLE void start();
    // Closes the session; once (also on destruction).
    Q_INVOKABLE void close();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    qint64 token() const { return token_; }
    QString titleLine() const;
    QString backdrop() const;
    QString noticeText() const;
    bool noticeIsStatus() const { return !status_.isEmpty(); }
    bool noAddons() const { return text_.noAddons; }
    QVariantMap best() const;
    QVariantMap lastUsed() const;
    bool busy() const { return busy_; }

    // Plays the entry of this key (a row, the best pick or the last-used card).
    Q_INVOKABLE void play(const QString& key);
    // Gets the link of the entry and queues its download.
    Q_INVOKABLE void download(const QString& key);

    // The view in force, for tests.
    void showView(const QJsonObject& view);

    void classBegin() override {}
    void componentComplete() override { start(); }

  signals:
    void sessionChanged();
    void noticeChanged();
    void cardsChanged();
    void busyChanged();

  private:
    // The section holding this row, and the row's index inside it (-1: its header).
    std::pair<const StreamSection*, qsizetype> at(int row) const;
    const StreamListItem& item(int row) const;
    QJsonObject entry(const QString& key) const;
    void replaceSections(std::vector<StreamSection> next);
    void updateSection(size_t k, StreamSection next);
    void insertSection(size_t k, StreamSection next);
    void removeSection(size_t k);
    // Each section's first row, from section k on; the row read last is read again.
    void placeFrom(size_t k);
    // Emits the signal of each group (but the cards) whose values moved since it last notified.
    void tell();

    TitleEnv& env_;
    QJsonObject meta_;
    QString videoId_, episodeLabel_, notice_;
    QVariant runtime_;
    qint64 routeSeq_ = -1;

    qint64 token_ = -1;
    bool started_ = false;
    bool closed_ = false;
    QJsonObject view_;
    StreamViewText text_;
    std::vector<StreamSection> sections_;
    std::vector<int> firstRows_; // the header row of each section
    int rowCount_ = 0;
    // The last row read: a delegate asks for each of its roles in turn.
    mutable int itemRow_ = -1;
    mutable StreamListItem item_;
    StreamCard best_, lastUsed_;
    QString status_, error_;
    bool busy_ = false;
    QVariantList sessionTold_, noticeTold_, busyTold_;
};

} // namespace vt::streams
