/*
 * Declares a row value that QML can read as a gadget. The static reader is the way to get a filled
 * row; it checks the texts and items once, and the getters then return those stored copies or look
 * into the kept JSON.
 */
#pragma once
// HomeRow: the view of one row of the home screen.

#include "state/records/title.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <tl/expected.hpp>

class HomeRow {
    Q_GADGET
    QML_VALUE_TYPE(homeRow)
    Q_PROPERTY(QString key READ key CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString addonName READ addonName CONSTANT)
    Q_PROPERTY(bool loading READ loading CONSTANT)
    Q_PROPERTY(QVariantList items READ itemList CONSTANT)

  public:
    // Gives an empty row, the state the reader starts from before it fills the fields.
    HomeRow() = default;
    static Read<HomeRow> read(const QJsonObject& json);
    QString key() const { return key_; }
    QString title() const { return title_; }
    QString addonName() const { return addonName_; }
    bool loading() const;
    const QList<MetaPreview>& items() const { return items_; }
    QVariantList itemList() const;

  private:
    QJsonObject json_;
    QString key_, title_, addonName_;
    // Parsed once by read(), so items() can hand out a reference without parsing again.
    QList<MetaPreview> items_;
};
