// For the PC games section's tests on the real core: their scratch folder with the fake store
// tools, the core's state as text, an item's text, and the files the fake legendary's listing
// writes for the three Epic games.
#pragma once

#include "bridge/core_bridge.h"
#include "bridge/qt_links.h"
#include "features/pcgames/tests/pc_program.h"
#include "runtime/json.h"
#include "support/pcgames/fake_tools.h"
#include "vantrel_names.h"

#include <QJsonDocument>
#include <QQuickItem>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace vt::testing {

// A scratch folder for the program: HOME inside it, the store tools' release host publishing
// tools.json, the fake store tools in the data folder's pcgames/bin, and Epic signed in
// (legendary's user file) with app0 installed.
struct EpicScratch {
    QTemporaryDir scratch;
    const std::filesystem::path dir{scratch.path().toStdString()};
    const std::filesystem::path legendary{dir / "data" / "pcgames" / "legendary"};
    test::FakeReleaseHost releases;

    EpicScratch() {
        ::setenv("HOME", (dir / "home").c_str(), 1);
        releases.publish(dir / "tools.json");
        test::install_fake_tools(dir / "data" / "pcgames" / "bin");
        std::filesystem::create_directories(legendary);
        test::spit(legendary / "user.json", R"({"displayName":"Ann"})");
        test::spit(legendary / "installed.json",
                   R"({"app0":{"install_path":"/g/0","version":"1","platform":"Windows"}})");
    }
};

inline QString coreState() {
    std::optional<tl::expected<QJsonValue, QString>> reply;
    bridge::coreAdapter()->call(vt::names::cmd::pcgames_state, {},
                                [&](tl::expected<QJsonValue, QString> r) { reply = std::move(r); });
    waitFor([&] { return reply.has_value(); }, 10000);
    if (!reply || !*reply) return QStringLiteral("no state");
    return QString::fromUtf8(
        QJsonDocument(reply->value().toObject()).toJson(QJsonDocument::Compact));
}

inline QString propertyOf(QQuickItem* root, const char* name, const char* property) {
    QQuickItem* item = findItem(root, QString::fromLatin1(name));
    return item ? item->property(property).toString() : QStringLiteral("(no %1)").arg(name);
}

inline QString textOf(QQuickItem* root, const char* name) {
    return propertyOf(root, name, "text");
}

// What legendary's listing writes for three games (installed.json is written once beforehand,
// so a later refresh keeps what an install recorded).
inline Json epicFiles(const std::filesystem::path& folder) {
    Json files = Json::object();
    const char* titles[] = {"gamma", "alpha", "Beta"};
    for (int i = 0; i < 3; ++i) {
        const std::string app = "app" + std::to_string(i);
        files[(folder / "metadata" / (app + ".json")).string()] =
            Json({{"app_name", app}, {"metadata", {{"title", titles[i]}}}}).dump();
    }
    files[(folder / "user.json").string()] = R"({"displayName":"Ann"})";
    return files;
}

} // namespace vt::testing
