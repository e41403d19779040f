#pragma once
// ContentWarningsModel: the panel the player shows when a title starts: its age rating and up
// to five advisories, for 7 seconds. It asks the core once; anything unexpected shows nothing.

#include "features/streams/title_env.h"

#include <QJsonObject>
#include <QObject>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vt::details {

// The word and colour of an advisory's severity; an empty colour means the theme's amber.
struct Severity {
    QString word;
    QString color;
};
Severity severityOf(const QString& severity);

class ContentWarningsModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QJsonObject meta MEMBER meta_)
    Q_PROPERTY(QString ratingLine READ ratingLine NOTIFY changed)
    Q_PROPERTY(QVariantList warnings READ warnings NOTIFY changed)
    Q_PROPERTY(bool visible READ visible NOTIFY changed)

  public:
    static constexpr int kShownMs = 7000;
    static constexpr int kMaxWarnings = 5;

    explicit ContentWarningsModel(QObject* parent = nullptr);
    ContentWarningsModel(streams::TitleEnv& env, QObject* parent = nullptr);
    ~ContentWarningsModel() override;

    void setMeta(const QJsonObject& meta) { meta_ = meta; }
    Q_INVOKABLE void start();
    // "Rated X", or empty without a rating.
    QString ratingLine() const;
    // {label, word, color}
    QVariantList warnings() const { return warnings_; }
    bool visible() const { return visible_; }

    void classBegin() override {}
    void componentComplete() override { start(); }

  signals:
    void changed();

  private:
    void show(const QJsonValue& reply);

    streams::TitleEnv& env_;
    QJsonObject meta_;
    bool started_ = false;
    QString rating_;
    QVariantList warnings_;
    bool visible_ = false;
    int timer_ = 0;
};

} // namespace vt::details
