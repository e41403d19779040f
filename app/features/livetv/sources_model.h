#pragma once
// The sources' view models. AddSourceModel is the add-source form (a playlist link or an
// Xtream Codes login): the chosen kind, the six boxes (each keeps its text across kinds, and
// all six go to the core as typed), the busy flag and the result line. PlaylistsModel is the
// "Playlists" dialog's content from the live TV state: the source rows, the country chips
// and the English-only row. Every change is a core command; the views follow the next state.
//
// QML: AddSourceModel { } with xtream, name, url, epgUrl, server, username, password, busy,
// addLabel, message, failed, add(). PlaylistsModel { } with sources ([{id, title, subtitle,
// icon}]), remove(id), hasSources, countriesShown, countriesHint, chips ([{label, chosen,
// codes}]), pick(index), englishOnly, englishSubtitle, toggleEnglish().

#include "features/livetv/live_tv.h"
#include "frame/feature_env.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace vt::livetv {

class AddSourceModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The kind, then the boxes: the playlist's, the login's and the name both kinds have.
    Q_PROPERTY(bool xtream MEMBER xtream_ NOTIFY kindChanged)
    Q_PROPERTY(QString url MEMBER url_ NOTIFY playlistChanged)
    Q_PROPERTY(QString epgUrl MEMBER epgUrl_ NOTIFY playlistChanged)
    Q_PROPERTY(QString server MEMBER server_ NOTIFY loginChanged)
    Q_PROPERTY(QString username MEMBER username_ NOTIFY loginChanged)
    Q_PROPERTY(QString password MEMBER password_ NOTIFY loginChanged)
    Q_PROPERTY(QString name MEMBER name_ NOTIFY nameChanged)
    // The check while the core tries the source, and what it said.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString addLabel READ addLabel NOTIFY busyChanged)
    Q_PROPERTY(QString message READ message NOTIFY resultChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY resultChanged)

  public:
    explicit AddSourceModel(QObject* parent = nullptr);
    explicit AddSourceModel(FeatureEnv& env, QObject* parent = nullptr);
    ~AddSourceModel() override;

    bool busy() const { return busy_; }
    QString addLabel() const {
        return busy_ ? QStringLiteral("Checking\u2026") : QStringLiteral("Add");
    }
    QString message() const { return message_; }
    bool failed() const { return failed_; }
    Q_INVOKABLE void add();

  signals:
    // Each notifies when one of its own values moved.
    void kindChanged();
    void playlistChanged();
    void loginChanged();
    void nameChanged();
    void busyChanged();
    void resultChanged();
    // The boxes are to be emptied (after a successful add).
    void cleared();

  private:
    void setBusy(bool busy);
    void setResult(const QString& message, bool failed);
    // Empties the boxes after a successful add.
    void clearBoxes();

    FeatureEnv& env_;
    bool xtream_ = false;
    QString name_, url_, epgUrl_, server_, username_, password_;
    bool busy_ = false;
    QString message_;
    bool failed_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class PlaylistsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The source rows.
    Q_PROPERTY(QVariantList sources READ sources NOTIFY sourcesChanged)
    Q_PROPERTY(bool hasSources READ hasSources NOTIFY sourcesChanged)
    // The country chips.
    Q_PROPERTY(bool countriesShown READ countriesShown NOTIFY countriesChanged)
    Q_PROPERTY(QString countriesHint READ countriesHint NOTIFY countriesChanged)
    Q_PROPERTY(QVariantList chips READ chips NOTIFY countriesChanged)
    // The English-only row.
    Q_PROPERTY(bool englishOnly READ englishOnly NOTIFY englishChanged)
    Q_PROPERTY(QString englishSubtitle READ englishSubtitle NOTIFY englishChanged)

  public:
    explicit PlaylistsModel(QObject* parent = nullptr);
    explicit PlaylistsModel(FeatureEnv& env, QObject* parent = nullptr);

    QVariantList sources() const;
    bool hasSources() const;
    bool countriesShown() const;
    QString countriesHint() const;
    QVariantList chips() const;
    bool englishOnly() const;
    QString englishSubtitle() const;
    Q_INVOKABLE void remove(const QString& id);
    Q_INVOKABLE void pick(int chip);
    Q_INVOKABLE void toggleEnglish();

  signals:
    void sourcesChanged();
    void countriesChanged();
    void englishChanged();

  private:
    QStringList picked() const;
    // Each group notifies when its values differ from the ones it last told.
    void tell();

    FeatureEnv& env_;
    LiveTv& tv_;
    QVariantList sourcesTold_, countriesTold_, englishTold_;
};

} // namespace vt::livetv
