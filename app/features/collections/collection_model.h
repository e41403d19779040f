#pragma once
// CollectionModel: the page of one collection folder. It asks "collections.folder" once when
// started and filters the titles by kind; chips are offered only when the folder mixes series
// with other titles.

#include "frame/feature_env.h"
#include "lists/keyed_list.h"

#include <QJsonObject>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vt::collections {

class CollectionModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The route: which folder the page is for.
    Q_PROPERTY(QString folderId READ folderId WRITE setFolderId NOTIFY routeChanged)
    // The folder as the core answered it.
    Q_PROPERTY(QString cover READ cover NOTIFY folderChanged)
    Q_PROPERTY(QString description READ description NOTIFY folderChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY folderChanged)
    Q_PROPERTY(bool mixed READ mixed NOTIFY folderChanged)
    // Whether the answer came, what failed, and the text in place of the grid.
    Q_PROPERTY(bool answered READ answered NOTIFY statusChanged)
    Q_PROPERTY(QString error READ error NOTIFY statusChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY statusChanged)
    // The kind chip.
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
    Q_PROPERTY(vt::lists::KeyedList* shown READ shown CONSTANT)

  public:
    explicit CollectionModel(QObject* parent = nullptr);
    CollectionModel(CoreLink& core, QObject* parent = nullptr);

    QString folderId() const { return folderId_; }
    void setFolderId(const QString& id);
    // Asks the core for the folder (once).
    Q_INVOKABLE void start();

    bool answered() const { return data_.has_value(); }
    QString error() const { return error_; }
    QString cover() const;
    QString description() const;
    QString countText() const;
    bool mixed() const;
    QString filter() const { return filter_; }
    void setFilter(const QString& filter);
    // The text in place of the grid, or empty while a grid or the spinner shows.
    QString emptyText() const;
    lists::KeyedList* shown() { return &shown_; }

  signals:
    void routeChanged();
    void folderChanged();
    void statusChanged();
    void filterChanged();

  private:
    void rebuild();
    // Each group notifies when its values differ from the ones it last told.
    void tell();

    CoreLink& core_;
    QString folderId_;
    std::optional<QJsonObject> data_;
    QList<QJsonObject> items_;
    QString error_;
    QString filter_ = QStringLiteral("all");
    lists::KeyedList shown_;
    bool started_ = false;
    QVariantList folderTold_, statusTold_;
};

} // namespace vt::collections
