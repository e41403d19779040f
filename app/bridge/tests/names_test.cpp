// The interface spells the core's command and event names through names::cmd:: and
// names::event:: only. Two checks over app/ and host/: a name still written as a text at a call
// site must at least be one of the core's (vantrel_names.h), and no code (C++ or QML, comments
// aside) writes a name the list knows as a literal: a dotted command anywhere, a bare command
// or an event where it is used as one (a call, a subscription, a look-up, a comparison in an
// event handler). Event names double as tab, route and page ids ("home", "retro") and bare
// commands as icon names ("search"), so those are refused only where they act as names. The
// tests, which also call made-up names, are held to the first rule: a dotted command they
// script, send or count is spelled from the list too.

#include "testing/tree_path_qt.h"
#include "vantrel_names.h"

#include <QDirIterator>
#include <QFile>
#include <QMap>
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

// A file's text with its comments blanked (`code`), and with string contents blanked as well
// (`bare`, for counting braces); both keep every character's place, so a match in one is a
// place in the other and in the file.
struct Lexed {
    QString code;
    QString bare;
};

Lexed lex(const QString& text, bool qml) {
    Lexed out{text, text};
    const qsizetype n = text.size();
    auto blank = [&](QString& s, qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < to && k < n; ++k)
            if (s[k] != QLatin1Char('\n')) s[k] = QLatin1Char(' ');
    };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        const QChar next = i + 1 < n ? text[i + 1] : QChar();
        if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
            qsizetype end = text.indexOf(QLatin1Char('\n'), i);
            if (end < 0) end = n;
            blank(out.code, i, end);
            blank(out.bare, i, end);
            i = end;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
            end = end < 0 ? n : end + 2;
            blank(out.code, i, end);
            blank(out.bare, i, end);
            i = end;
        } else if (!qml && c == QLatin1Char('"') && i > 0 && text[i - 1] == QLatin1Char('R')) {
            // A raw string: R"delim( ... )delim".
            const qsizetype open = text.indexOf(QLatin1Char('('), i);
            if (open < 0) break;
            const QString close =
                QLatin1Char(')') + text.mid(i + 1, open - i - 1) + QLatin1Char('"');
            qsizetype end = text.indexOf(close, open);
            end = end < 0 ? n : end + close.size();
            blank(out.bare, i + 1, end - 1);
            i = end;
        } else if (c == QLatin1Char('"') ||
                   (c == QLatin1Char('\'') && (qml || i == 0 || !text[i - 1].isLetterOrNumber())) ||
                   (qml && c == QLatin1Char('`'))) {
            // A string (in C++ a quote after a digit or letter is a digit separator).
            qsizetype k = i + 1;
            while (k < n && text[k] != c && text[k] != QLatin1Char('\n'))
                k += text[k] == QLatin1Char('\\') ? 2 : 1;
            blank(out.bare, i + 1, k);
            i = k + 1;
        } else {
            ++i;
        }
    }
    return out;
}

// A name as a literal, bare or wrapped in Qt's string makers.
const QString kLiteral = QStringLiteral(
    R"re((?:QStringLiteral\(\s*|QLatin1String\(\s*|QString\(\s*)?["']([A-Za-z][A-Za-z0-9.]*)["'])re");

bool isCommand(const QString& name) {
    return listed(vt::names::commands, name);
}
bool isEvent(const QString& name) {
    return listed(vt::names::events, name);
}

struct Refusal {
    int line;
    QString name;
};

// The brace-balanced block that opens at `open` (a '{' in `bare`), as [open, end).
qsizetype blockEnd(const QString& bare, qsizetype open) {
    int depth = 0;
    for (qsizetype k = open; k < bare.size(); ++k) {
        if (bare[k] == QLatin1Char('{')) ++depth;
        if (bare[k] == QLatin1Char('}') && --depth == 0) return k + 1;
    }
    return bare.size();
}

// The refused literals of one file, by place, so a literal two rules refuse counts once.
using Found = QMap<qsizetype, QString>;

// A dotted command is nothing but a command, wherever it is written.
void refuseDotted(const QString& code, Found& found) {
    static const QRegularExpression dotted(
        R"re(["']([A-Za-z][A-Za-z0-9]*\.[A-Za-z][A-Za-z0-9]*)["'])re");
    for (auto it = dotted.globalMatch(code); it.hasNext();) {
        const auto m = it.next();
        if (isCommand(m.captured(1))) found.insert(m.capturedStart(1), m.captured(1));
    }
}

QList<Refusal> placed(const QString& code, const Found& found) {
    QList<Refusal> out;
    for (auto it = found.cbegin(); it != found.cend(); ++it)
        out.append(
            {static_cast<int>(code.left(it.key()).count(QLatin1Char('\n'))) + 1, it.value()});
    return out;
}

// Every literal in one file's text that spells a name the core's list knows, where it acts as
// that name.
QList<Refusal> refusals(const QString& text, bool qml) {
    const Lexed lexed = lex(text, qml);
    const QString& code = lexed.code;
    Found found;
    auto refuse = [&](const QRegularExpressionMatch& m, int group) {
        found.insert(m.capturedStart(group), m.captured(group));
    };
    refuseDotted(code, found);

    // Call sites: a command called or sent, an event followed, read or fed into the state.
    static const QRegularExpression site(R"re(\b(?:call|send|on|last|lastValue|feed)\(\s*)re" +
                                         kLiteral);
    for (auto it = site.globalMatch(code); it.hasNext();) {
        const auto m = it.next();
        if (isCommand(m.captured(1)) || isEvent(m.captured(1))) refuse(m, 1);
    }

    // A loop over a list of names that hands each to a subscription or a read.
    static const QRegularExpression loop(
        R"re(\bfor\s*\([^;:()]*\b(\w+)\s*:\s*\{([^{}]*)\}\s*\))re");
    static const QRegularExpression literal(kLiteral);
    for (auto it = loop.globalMatch(code); it.hasNext();) {
        const auto m = it.next();
        const QRegularExpression use(R"re(\b(?:on|last|lastValue|feed)\(\s*)re" +
                                     QRegularExpression::escape(m.captured(1)) + R"re(\b)re");
        if (!use.match(code.mid(m.capturedEnd(), 300)).hasMatch()) continue;
        for (auto names = literal.globalMatch(code, m.capturedStart(2)); names.hasNext();) {
            const auto name = names.next();
            if (name.capturedStart() >= m.capturedEnd(2)) break;
            if (isEvent(name.captured(1))) refuse(name, 1);
        }
    }

    // A variable or field that holds an event's name.
    static const QRegularExpression holder(R"re(\b\w*[Ee]vent(?:Name)?\s*(?::|=(?!=))\s*)re" +
                                           kLiteral);
    for (auto it = holder.globalMatch(code); it.hasNext();) {
        const auto m = it.next();
        if (isEvent(m.captured(1))) refuse(m, 1);
    }

    // Inside an event handler (a function named for events, a slot on the bridge's `event`
    // signal, QML's onEvent), a comparison or a case against an event's name.
    static const QRegularExpression handler(
        R"re(\b\w*[Ee]vent\s*\([^;{}]*\)\s*(?:const\s*)?(?:override\s*)?\{|::event\b[^;{]*\{|\bonEvent\s*:[^;{]*\{|\bfunction\s+onEvent\s*\([^)]*\)\s*\{)re");
    static const QRegularExpression compared(R"re((?:[=!]==?|\bcase)\s*)re" + kLiteral + "|" +
                                             kLiteral + R"re(\)?\s*[=!]==?)re");
    for (auto it = handler.globalMatch(lexed.bare); it.hasNext();) {
        const auto m = it.next();
        const qsizetype open = m.capturedEnd() - 1;
        const qsizetype end = blockEnd(lexed.bare, open);
        for (auto c = compared.globalMatch(code, open); c.hasNext();) {
            const auto name = c.next();
            if (name.capturedStart() >= end) break;
            const int group = name.capturedStart(1) >= 0 ? 1 : 2;
            if (isEvent(name.captured(group))) refuse(name, group);
        }
    }

    return placed(code, found);
}

// The tests call made-up names and use events' names as tab and page ids on purpose, but a
// command they script, send or count is spelled from the list like the interface's own.
QList<Refusal> testRefusals(const QString& text, bool qml) {
    const Lexed lexed = lex(text, qml);
    Found found;
    refuseDotted(lexed.code, found);
    return placed(lexed.code, found);
}

QString namesOf(const QList<Refusal>& list) {
    QStringList names;
    for (const Refusal& r : list)
        names << r.name;
    return names.join(QLatin1Char(','));
}

enum class Files { code, tests };

// The interface's own code files, or its tests and their kit (this file aside: its cases are
// the literals it refuses), by path relative to the source tree.
template <typename Visit> int eachInterfaceFile(Visit visit, Files which = Files::code) {
    const QString root = vt::testing::treePath(VT_SOURCE_DIR);
    int files = 0;
    for (const char* folder : {"app", "host"}) {
        QDirIterator it(root + QLatin1Char('/') + QLatin1String(folder), {"*.cpp", "*.h", "*.qml"},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const bool test = path.contains(QLatin1String("/tests/")) ||
                              path.contains(QLatin1String("/testing/"));
            if (test != (which == Files::tests) || path.endsWith(QLatin1String("/names_test.cpp")))
                continue;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) continue;
            ++files;
            visit(path.mid(root.size() + 1), QString::fromUtf8(file.readAll()));
        }
    }
    return files;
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
    const int files = eachInterfaceFile([&](const QString& path, const QString& text) {
        for (const Use& use : namesUsed(text))
            if (!known(use)) unknown << path + ": " + use.name;
    });
    EXPECT_GT(files, 100);
    EXPECT_TRUE(unknown.isEmpty()) << unknown.join("\n").toStdString();
}

TEST(NamesTest, TheLiteralScannerRefusesNamesWhereTheyActAsNames) {
    struct Case {
        const char* text;
        bool qml;
        const char* refused; // the names refused, in order, comma-separated
    };
    const Case cases[] = {
        // Dotted commands, anywhere in code.
        {R"({"retro.launch", &RetroHome::launch},)", false, "retro.launch"},
        {R"(core_.call(QStringLiteral("pcgames.install"), args, done);)", false, "pcgames.install"},
        {R"(Core.call("retro.state", {}, done))", true, "retro.state"},
        {R"(property string command: 'pcgames.refresh')", true, "pcgames.refresh"},
        {R"(const auto site = "https://example.org"; send("retro.scan");)", false, "retro.scan"},
        {R"(const char* s = "retro.nope";)", false, ""}, // not a name the list knows
        // Comments are prose.
        {R"(// sends "retro.launch" once)", false, ""},
        {R"(bool asked_ = false; // a "pcgames.state" request is out)", false, ""},
        {"/* \"retro.launch\", then\n   \"retro.pause\" */ int x;", false, ""},
        {R"(Item { // Core.call("retro.state")
           })",
         true, ""},
        // Bare commands and events at call sites, subscriptions and look-ups.
        {R"(core_.call("discover", {}, done);)", false, "discover"},
        {R"(core_.on("home", [](const QJsonValue&) {});)", false, "home"},
        {R"(const auto v = core.last(QLatin1String("retro"));)", false, "retro"},
        {R"(visible: Core.lastValue("pcgames") !== undefined)", true, "pcgames"},
        {R"(feed("library", library_, &AppState::libraryChanged, &read);)", false, "library"},
        {"for (const char* event : {\"progress\", \"upcoming\"}) {\n    core_.on(event, f);\n}",
         false, "progress,upcoming"},
        {R"(const char* event = "downloads";)", false, "downloads"},
        {"void Bridge::handleEvent(const QJsonObject& m) {\n    if (name == "
         "QLatin1String(\"home\")) go();\n}",
         false, "home"},
        {"Connections {\n    target: Core\n    function onEvent(name, value) {\n        if (name "
         "=== \"retro\") load(value)\n    }\n}",
         true, "retro"},
        // The same words as tab, route, icon and key names.
        {R"(VtIcon { name: "search" })", true, ""},
        {R"(nav->push(new GamesRoute(QStringLiteral("retro")));)", false, ""},
        {"for (const char* tab : {\"home\", \"library\"}) addTab(tab);", false, ""},
        {"bool GamesRoute::isSection(const QString& name) {\n    return name == "
         "QLatin1String(\"retro\");\n}",
         false, ""},
        {R"(const QJsonValue list = answer.value("warnings");)", false, ""},
        {R"(visible: retro.view === "home")", true, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(namesOf(refusals(QString::fromUtf8(c.text), c.qml)), QString::fromUtf8(c.refused))
            << c.text;
    }
    // The line told is the literal's own.
    const auto where =
        refusals(QStringLiteral("int a;\n// \"retro.scan\"\nsend(\"retro.scan\");"), false);
    ASSERT_EQ(where.size(), 1);
    EXPECT_EQ(where[0].line, 3);
}

TEST(NamesTest, TheInterfaceWritesNoNameTheListKnowsAsALiteral) {
    QStringList found;
    const int files = eachInterfaceFile([&](const QString& path, const QString& text) {
        for (const Refusal& r : refusals(text, path.endsWith(QLatin1String(".qml"))))
            found << path + ':' + QString::number(r.line) + ": \"" + r.name +
                         "\" (spell it as names::cmd:: or names::event::)";
    });
    EXPECT_GT(files, 100);
    EXPECT_TRUE(found.isEmpty()) << found.join("\n").toStdString();
}

TEST(NamesTest, TheTestsWriteNoCommandTheListKnowsAsALiteral) {
    // A test's scripted command is refused; a made-up one, an event or a page id is not.
    EXPECT_EQ(namesOf(testRefusals(
                  QStringLiteral("core.answer(\"retro.state\", {});\ncore.answer(\"fake.verb\");\n"
                                 "core.on(\"home\", f); // \"retro.scan\""),
                  false)),
              QString::fromLatin1(vt::names::cmd::retro_state));
    EXPECT_EQ(namesOf(testRefusals(QStringLiteral("compare(calls('cast.start'), 1)"), true)),
              QStringLiteral("cast.start"));

    QStringList found;
    const int files = eachInterfaceFile(
        [&](const QString& path, const QString& text) {
            // The host's tests hand whole scripts to a fake core as JSON texts.
            if (path.startsWith(QLatin1String("host/"))) return;
            for (const Refusal& r : testRefusals(text, path.endsWith(QLatin1String(".qml"))))
                found << path + ':' + QString::number(r.line) + ": \"" + r.name + '"';
        },
        Files::tests);
    EXPECT_GT(files, 100);
    EXPECT_TRUE(found.isEmpty()) << found.join("\n").toStdString();
}

} // namespace
