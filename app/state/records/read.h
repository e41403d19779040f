#pragma once
// Read-only views over the JSON records the core sends. Each view keeps the decoded object
// (shared, never copied) and derives its values on demand. Views with required fields are
// made through read(), which fails when the record has the wrong shape; the others accept
// any object. Optional texts come back as a null QString when absent.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>
#include <tl/expected.hpp>

template <typename T> using Read = tl::expected<T, QString>;

// Reads a JSON list of objects with a model's reader; any element that is not an object,
// or that its reader refuses, fails the whole list.
template <typename T> Read<QList<T>> readList(const QJsonValue& list) {
    QList<T> out;
    for (const QJsonValue& element : list.toArray()) {
        if (!element.isObject())
            return tl::unexpected(QStringLiteral("A list element isn't an object."));
        if constexpr (requires { T::read(QJsonObject()); }) {
            auto item = T::read(element.toObject());
            if (!item) return tl::unexpected(item.error());
            out.append(*item);
        } else {
            out.append(T(element.toObject()));
        }
    }
    return out;
}

template <typename T> QVariantList toVariantList(const QList<T>& items) {
    QVariantList out;
    out.reserve(items.size());
    for (const T& item : items)
        out.append(QVariant::fromValue(item));
    return out;
}
