// Qt Quick Test runner for the browse screens: the fake core serves pictures and scripted
// answers for "search", "discover" and the collections; the tests post the states.

#include "testing/quick_setup.h"
#include "testing/tree_path_qt.h"
#include "vantrel_names.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include <ctime>

using vt::testing::gradientPicture;
using vt::testing::okReply;

namespace {

// Ids count from 0 but names from 1, and years climb from 2000: titles("tt3", 14, "movie") gives
// tt30 "tt3 title 1" (2000) up to tt313 "tt3 title 14" (2013). Two lists used together need
// prefixes whose ids can't meet.
QJsonArray titles(const char* prefix, int n, const char* type) {
    QJsonArray out;
    for (int i = 0; i < n; ++i)
        out.append(QJsonObject{{"id", QString("%1%2").arg(prefix).arg(i)},
                               {"type", type},
                               {"name", QString("%1 title %2").arg(prefix).arg(i + 1)},
                               {"poster", "http://img/poster"},
                               {"releaseInfo", QString::number(2000 + i)}});
    return out;
}

// What the add-on answers for "gamma film": the title a typed search must find first.
QJsonArray gammaFilms() {
    QJsonArray out{QJsonObject{{"id", "ttGamma"},
                               {"type", "movie"},
                               {"name", "Gamma Film"},
                               {"poster", "http://img/poster"},
                               {"releaseInfo", "2019"}}};
    // Five fillers, ttG0 to ttG4, follow the wanted title, so the answer has six items with
    // ttGamma at index 0.
    for (const QJsonValue& t : titles("ttG", 5, "movie"))
        out.append(t);
    return out;
}

// Builds the whole script as one object. "images" maps each made-up picture address to a picture
// generated for dir, "replies" holds one answer per command, and "byArg" nests command, argument
// name and argument value above the answer. An address used in any title or folder needs its entry
// in "images".
QJsonObject script(const QDir& dir) {
    const QJsonObject images{
        {"http://img/poster",
         gradientPicture(dir, "poster.png", {400, 600}, QColor("#3B4A7A"), QColor("#C2A274"))},
        {"http://img/wide",
         gradientPicture(dir, "wide.png", {640, 360}, QColor("#1E5B6E"), QColor("#B4707C"))},
        {"http://img/logo",
         gradientPicture(dir, "logo.png", {300, 70}, QColor("#EDEDF2"), QColor("#C2A274"))}};
    // One folder has a cover and the other has none, so a screen showing this rail meets both
    // cases.
    const QJsonObject rails{
        {"rails",
         QJsonArray{QJsonObject{
             {"key", "studios"},
             {"title", "Studios"},
             {"folders",
              QJsonArray{
                  QJsonObject{{"id", "ghibli"}, {"title", "Studio Ghibli"}},
                  QJsonObject{{"id", "a24"}, {"title", "A24"}, {"cover", "http://img/wide"}}}}}}}};
    // Five movies, tt100 to tt104, then three series, tt200 to tt202, so that an opened folder
    // holds eight items of both types.
    QJsonArray mixed = titles("tt10", 5, "movie");
    for (const QJsonValue& s : titles("tt20", 3, "series"))
        mixed.append(s);
    // Argument values are object keys, so the page numbers are written as strings. Discover page
    // "0" brings 24 series and "page" 1, and page "1" brings 12 more and "end", 36 in all. The
    // folder "big" has 40 movies, against eight in the general folder answer.
    return {
        {"images", images},
        {"replies", QJsonObject{{"search", okReply(titles("tt3", 14, "movie"))},
                                {vt::names::cmd::collections_list, okReply(rails)},
                                {vt::names::cmd::collections_folder,
                                 okReply(QJsonObject{{"items", mixed},
                                                     {"cover", "http://img/wide"},
                                                     {"description", "Hand-drawn films."}})}}},
        {"byArg",
         QJsonObject{
             {"search", QJsonObject{{"query", QJsonObject{{"zzz", okReply(QJsonArray())},
                                                          {"gamma film", okReply(gammaFilms())}}}}},
             {vt::names::cmd::collections_folder,
              QJsonObject{
                  {"id", QJsonObject{{"big", okReply(QJsonObject{
                                                 {"items", titles("tt8", 40, "movie")}})}}}}},
             {"discover",
              QJsonObject{
                  {"page",
                   QJsonObject{{"0", okReply(QJsonObject{
                                         {"items", titles("tt4", 24, "series")}, {"page", 1}})},
                               {"1", okReply(QJsonObject{{"items", titles("tt5", 12, "series")},
                                                         {"end", true}})}}}}}}}};
}

} // namespace

// A held key as the keyboard sends it: a press, presses marked as repeats, then the release,
// each through the window's own event delivery (and so through remote input's filter).
class HeldKeys : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    Q_INVOKABLE void press(QWindow* window, int key, bool repeat) {
        // The text is left empty, so a handler can only go by the key code. The repeat flag is
        // what isAutoRepeat() reports.
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
        // sendEvent delivers before it returns and takes no ownership, so the event can live on
        // the stack and a test can check the result straight away.
        QCoreApplication::sendEvent(window, &event);
    }
    Q_INVOKABLE void release(QWindow* window, int key) {
        // The repeat flag keeps its default of false, which makes this the real end of the hold.
        QKeyEvent event(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &event);
    }
};

// The CPU time this process has used, for the idle tests ("processClock.cpuMs()").
class ProcessClock : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    Q_INVOKABLE double cpuMs() const {
        // Zeroed first, so a failed clock call reads as 0 instead of stray memory.
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        // Counts CPU time of all the process's threads, not time passed, so an idle wait adds
        // almost nothing. Tests should compare two readings. For example, 2 s and 500000000 ns
        // give 2500.0.
        return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
    }
};

// Qt Quick Test finds these slots by name through the meta-object, so renaming one silently stops
// it from being called. applicationAvailable runs once, before any QML engine exists;
// qmlEngineAvailable runs for each QML test file's engine.
class Setup : public QObject {
    Q_OBJECT
  public slots:
    void applicationAvailable() {
        const QDir tmp = vt::testing::scratchFolder("vt-browse-quick-test");
        // The script is put in place before the core starts on the same folder, so its answers are
        // there from the first request.
        vt::testing::useFakeCoreScript(tmp, script(tmp));
        vt::testing::startCore(vt::testing::treePath(VT_FAKE_CORE_DIR), tmp);
        vt::testing::startInput();
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        vt::testing::prepareEngine(engine, vt::testing::treePath(VT_DATA_DIR),
                                   vt::testing::treePath(VT_BINARY_DIR "/test-screens"));
        // A context property does not own its object. With the engine as parent, the helper lives
        // as long as the QML that can call it, and each new engine gets its own.
        engine->rootContext()->setContextProperty(QStringLiteral("heldKeys"), new HeldKeys(engine));
        vt::testing::listenForStrayRequests(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("processClock"),
                                                  new ProcessClock(engine));
    }
};

VT_QUICK_TEST_MAIN_WITH_SETUP(browse_quick, Setup)

#include "browse_quick_main.moc"
