#pragma once
// CloudModel: the debrid cloud page. It lists what "cloud.list" answers, narrowed by the
// Find box, and plays one item at a time ("cloud.play" → the player, only while its own route
// is on top). A list request replaces the old list with "Loading…" until it answers; a failed
// one shows its text as the only problem.
//
// rows (a KeyedList): key and entry {name (the pretty name), line, busy}, in the list's
// order; a row keeps its delegate while only its texts change.

#include "features/streams/title_env.h"
#include "lists/keyed_list.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace vt::downloads {

// The file name without its extension (unless its only "." is its first character), runs of
// "." and "_" turned into one space, trimmed.
QString prettyName(const QString& name);
// Decimal units: "1.5 GB" from 10^9 bytes on, else whole MB; nothing for a size not above 0.
QString cloudSize(const QJsonValue& size);

class CloudModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qint64 routeSeq MEMBER routeSeq_)
    // What the page says about the list, and a play's failure, notify apart, each only when it
    // moved.
    Q_PROPERTY(bool loading READ loading NOTIFY listChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY listChanged)
    Q_PROPERTY(bool findShown READ findShown NOTIFY listChanged)
    Q_PROPERTY(QStringList problems READ problems NOTIFY listChanged)
    Q_PROPERTY(QString bodyText READ bodyText NOTIFY listChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(vt::lists::KeyedList* rows READ rows CONSTANT)
    // True from a list's answer until the first row took the focus or the query changed.
    Q_PROPERTY(bool rowTakesFocus READ rowTakesFocus NOTIFY rowTakesFocusChanged)

  public:
    explicit CloudModel(QObject* parent = nullptr);
    CloudModel(streams::TitleEnv& env, QObject* parent = nullptr);

    Q_INVOKABLE void load();
    Q_INVOKABLE void setQuery(const QString& text);
    Q_INVOKABLE void play(const QString& key);
    Q_INVOKABLE void rowFocused();

    bool loading() const { return !reply_; }
    QString subtitle() const;
    bool findShown() const;
    QStringList problems() const;
    QString error() const { return error_; }
    // "Loading…", "Nothing matches." or "No videos in your account yet." in place of rows.
    QString bodyText() const;
    lists::KeyedList* rows() { return &rows_; }
    bool rowTakesFocus() const { return rowTakesFocus_; }
    QString busyKey() const { return busyKey_; }

  signals:
    void listChanged();
    void errorChanged();
    void rowTakesFocusChanged();

  private:
    void rebuild();
    // Emits the signal of each group whose values moved since it last notified.
    void tell();
    QStringList providers() const;
    std::optional<QJsonObject> item(const QString& key) const;

    streams::TitleEnv& env_;
    qint64 routeSeq_ = -1;
    std::optional<QJsonObject> reply_;
    QString query_;
    QString busyKey_;
    QString error_;
    lists::KeyedList rows_;
    bool rowTakesFocus_ = false;
    QVariantList listTold_, errorTold_;
    int loads_ = 0; // numbers the list requests; only the newest one's answer counts
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vt::downloads
