// Every command and event name the interface spells as a text (a QML call, a C++ call that
// still takes a literal) is one of the core's names (vantrel_names.h); names written as
// constants are checked by the compiler already.

#include "tree_path_qt.h"
#include "vantrel_names.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct Use {
    QString name;
    bool command; // else an event
};

// The names used at call sites in one file's text: call/send take a command, on/last an event.
QList<Use> namesUsed(const QString& text) {
    static const QRegularExpression site(
        R"re(\b(call|send|on|last)\(\s*(?:QStringLiteral\(\s*)?"([A-Za-z][A-Za-z0-9.]*)")re");
    QList<Use> out;
    for (auto it = site.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const QString fn = m.captured(1);
        out.append({m.captured(2), fn == QLatin1String("call") || fn == QLatin1String("send")});
    }
    return out;
}

template <typename List> bool listed(const List& names, const QString& name) {
    const std::string text = name.toStdString();
    return std::find(names.begin(), names.end(), text) != names.end();
}

bool known(const Use& use) {
    return use.command ? listed(vt::names::commands, use.name)
                       : listed(vt::names::events, use.name);
}

TEST(NamesTest, TheScannerFindsEachKindOfCallSite) {
    struct Case {
        const char* text;
        const char* name;
        bool command;
        bool known;
    };
    const Case cases[] = {
        {R"(core_.call("meta.find", args, done);)", "meta.find", true, true},
        {R"(Core.send("player.set", { key: k }))", "player.set", true, true},
        {R"(core.send(QStringLiteral("plenwick.sync"), {});)", "plenwick.sync", true, true},
        {R"(core_.on("playerSettings", [this](auto v) {});)", "playerSettings", false, true},
        {R"(core.last("remotes"))", "remotes", false, true},
        {R"(core_.call("meta.fnd", args, done);)", "meta.fnd", true, false},
        {R"(core_.on("profile", handler);)", "profile", false, false},
        {R"(core_.on("meta.find", handler);)", "meta.find", false, false}, // a command as event
    };
    for (const Case& c : cases) {
        const auto uses = namesUsed(QString::fromUtf8(c.text));
        ASSERT_EQ(uses.size(), 1) << c.text;
        EXPECT_EQ(uses[0].name, QString::fromUtf8(c.name)) << c.text;
        EXPECT_EQ(uses[0].command, c.command) << c.text;
        EXPECT_EQ(known(uses[0]), c.known) << c.text;
    }
}

TEST(NamesTest, EveryNameTheInterfaceSpellsIsTheCores) {
    QStringList unknown;
    int files = 0;
    for (const char* folder : {"app", "host"}) {
        QDirIterator it(vt::testing::treePath(VT_SOURCE_DIR "/") + QLatin1String(folder),
                        {"*.cpp", "*.h", "*.qml"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Tests call the fake core's own commands ("fake.stats") and made-up names on purpose.
            if (path.contains(QLatin1String("/tests/")) ||
                path.contains(QLatin1String("/testing/")))
                continue;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) continue;
            ++files;
            for (const Use& use : namesUsed(QString::fromUtf8(file.readAll()))) {
                if (!known(use))
                    unknown << path.mid(vt::testing::treePath(VT_SOURCE_DIR).size() + 1) + ": " +
                                   use.name;
            }
        }
    }
    EXPECT_GT(files, 100);
    EXPECT_TRUE(unknown.isEmpty()) << unknown.join("\n").toStdString();
}

} // namespace
