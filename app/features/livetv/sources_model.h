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
    Q_PROPERTY(bool xtream MEMBER xtream_ NOTIFY changed)
    Q_PROPERTY(QString name MEMBER name_ NOTIFY changed)
    Q_PROPERTY(QString url MEMBER url_ NOTIFY changed)
    Q_PROPERTY(QString epgUrl MEMBER epgUrl_ NOTIFY changed)
    Q_PROPERTY(QString server MEMBER server_ NOTIFY changed)
    Q_PROPERTY(QString username MEMBER username_ NOTIFY changed)
    Q_PROPERTY(QString password MEMBER password_ NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString addLabel READ addLabel NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)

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
    void changed();
    // The boxes are to be emptied (after a successful add).
    void cleared();

  private:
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
    Q_PROPERTY(QVariantList sources READ sources NOTIFY changed)
    Q_PROPERTY(bool hasSources READ hasSources NOTIFY changed)
    Q_PROPERTY(bool countriesShown READ countriesShown NOTIFY changed)
    Q_PROPERTY(QString countriesHint READ countriesHint NOTIFY changed)
    Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)
    Q_PROPERTY(bool englishOnly READ englishOnly NOTIFY changed)
    Q_PROPERTY(QString englishSubtitle READ englishSubtitle NOTIFY changed)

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
    void changed();

  private:
    QStringList picked() const;
    FeatureEnv& env_;
    LiveTv& tv_;
};

} // namespace vt::livetv
