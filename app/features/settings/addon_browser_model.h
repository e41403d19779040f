#pragma once
// AddonBrowserModel: the add-on browser dialog. Loads "addons.community" once, filters it by
// what an add-on provides and by a text found anywhere in "name description", and installs
// one add-on per button (several at a time, one per url). "Set up" hands the add-on's own page
// to the web-link opener, which opens only http(s) addresses.

#include "frame/feature_env.h"
#include "lists/keyed_list.h"

#include <QHash>
#include <QJsonArray>
#include <QObject>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace vt::settings {

class AddonBrowserModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The list's load.
    Q_PROPERTY(bool loading READ loading NOTIFY loadChanged)
    Q_PROPERTY(QString error READ error NOTIFY loadChanged)
    // What the rows are chosen by.
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY searchChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY searchChanged)
    // {key, label} in chip order.
    Q_PROPERTY(QVariantList filters READ filters CONSTANT)
    // The shown entries: {url, name, line, logo, action ("installed", "setup" or "install"),
    // busy, installLabel, failure}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(bool noMatches READ noMatches NOTIFY rowsChanged)
    // The same rows keyed by url, so the views keep the delegates (and the focus) of what stayed.
    Q_PROPERTY(vt::lists::KeyedList* items READ items CONSTANT)

  public:
    using Opener = std::function<bool(const QString& url)>;

    explicit AddonBrowserModel(QObject* parent = nullptr);
    AddonBrowserModel(CoreLink& core, Opener opener, QObject* parent = nullptr);

    bool loading() const { return !entries_ && error_.isEmpty(); }
    QString error() const { return error_; }
    QString filter() const { return filter_; }
    void setFilter(const QString& key);
    QString query() const { return query_; }
    void setQuery(const QString& text);
    static QVariantList filters();
    QVariantList rows() const;
    bool noMatches() const { return entries_ && items_.count() == 0; }
    lists::KeyedList* items() { return &items_; }

    Q_INVOKABLE void load();
    Q_INVOKABLE void install(const QString& url);
    Q_INVOKABLE void setUp(const QString& url);

  signals:
    void loadChanged();
    void searchChanged();
    void rowsChanged();

  private:
    const QJsonObject* entry(const QString& url) const;
    bool shown(const QJsonObject& entry, const QString& needle) const;
    void publish();

    CoreLink& core_;
    Opener opener_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool loadStarted_ = false;
    std::optional<QList<QJsonObject>> entries_;
    QString error_;
    QString filter_ = QStringLiteral("all");
    QString query_;
    QSet<QString> running_;
    QHash<QString, QString> results_; // "Installed", or the install's failure text
    lists::KeyedList items_;
    QVariantList loadTold_{true, QString()};
    QVariantList searchTold_{filter_, query_};
    QVariantList rowsTold_{QVariantList(), false};
};

} // namespace vt::settings
