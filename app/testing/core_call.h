#pragma once
// For the tests on the real core: one command through the interface's bridge, its answer
// waited for (20 s; no answer fails the test). The answer's value, or a null value for a
// failure; with MustSucceed::yes a failure fails the test too, naming the command and the
// core's sentence.

#include "bridge/qt_links.h"
#include "testing/qt_app.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <gtest/gtest.h>

#include <optional>

namespace vt::testing {

enum class MustSucceed : bool { no, yes };

inline QJsonValue callCore(const QString& name, const QJsonObject& args,
                           MustSucceed must = MustSucceed::no) {
    std::optional<tl::expected<QJsonValue, QString>> reply;
    auto link = bridge::coreAdapter();
    link->call(name, args, [&](tl::expected<QJsonValue, QString> r) { reply = std::move(r); });
    EXPECT_TRUE(waitFor([&] { return reply.has_value(); }, 20000)) << name.toStdString();
    if (must == MustSucceed::yes) {
        EXPECT_TRUE(reply && *reply)
            << name.toStdString() << ": " << (reply && !*reply ? reply->error().toStdString() : "");
    }
    return reply && *reply ? **reply : QJsonValue();
}

} // namespace vt::testing
