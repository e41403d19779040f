/*
 * Turns the theme settings into palette colours, a window icon and a logo URL. A settings change
 * runs apply(), which sets the palette first and calls setIcon() only when the theme itself
 * differs. setIcon() and logoUrl() both draw through themedPng() and write through writeOnce(), so
 * images are kept in memory for the run and on disk between runs. An empty icon folder disables
 * file output but not the palette.
 */
#include "theme/themes.h"

#include "state/appstate.h"
#include "theme/logo.h"
#include "theme/palette.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QJSEngine>
#include <QLoggingCategory>
#include <QSaveFile>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcThemes, "vantrel.themes")

Themes::Themes(AppState& state, Palette& palette, QString iconDir, IconSetter setIcon,
               QObject* parent)
    : QObject(parent), state_(state), palette_(palette), iconDir_(std::move(iconDir)),
      setIcon_(std::move(setIcon)) {}

tl::expected<QString, QString> Themes::defaultIconDir() {
    // The uid in the name gives each user a separate folder in a shared temporary directory.
    QString base = QDir::temp().filePath(QStringLiteral("vantrel-%1").arg(getuid()));
    QByteArray path = QFile::encodeName(base);
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return tl::unexpected(QStringLiteral("Couldn't make the private temporary folder."));
    struct stat st {};
    // An existing folder passes the mkdir step, so ownership and mode are checked here. lstat
    // doesn't follow a symbolic link, so a link fails S_ISDIR, and mode 0755 fails because 0755 &
    // 077 is 055.
    if (lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & 077))
        return tl::unexpected(QStringLiteral("The private temporary folder isn't ours."));
    QString icons = QDir(base).filePath(QStringLiteral("vantrel-icons"));
    if (!QDir().mkpath(icons))
        return tl::unexpected(QStringLiteral("Couldn't make the icon folder."));
    return icons;
}

// Needs the application object to exist at the first call, since it becomes the parent.
Themes* Themes::instance() {
    static Themes* themes = [] {
        QString dir = defaultIconDir().value_or(QString());
        return new Themes(
            *AppState::instance(), *Palette::instance(), dir,
            [](const QString& path) { QGuiApplication::setWindowIcon(QIcon(path)); },
            QCoreApplication::instance());
    }();
    return themes;
}

Themes* Themes::create(QQmlEngine*, QJSEngine*) {
    Themes* t = instance();
    // Without this the QML engine would take ownership of the shared instance and delete it with
    // itself.
    QJSEngine::setObjectOwnership(t, QJSEngine::CppOwnership);
    return t;
}

void Themes::start() {
    // A second connection would run apply() twice for each change.
    if (started_) return;
    started_ = true;
    connect(&state_, &AppState::playerSettingsChanged, this, [this] { apply(); });
    apply();
}

bool Themes::apply() {
    QString theme = state_.settingText(QStringLiteral("theme"), QStringLiteral("dusk"));
    bool trueBlack = state_.settingBool(QStringLiteral("trueBlack"), false);
    QString choice = theme + (trueBlack ? QStringLiteral(" true") : QStringLiteral(" false"));
    if (choice == applied_) return false;
    // The space after the id stops one id from matching another that merely begins with it. Going
    // from "dusk false" to "dusk true" changes the palette but not the icon, and a first run with
    // "dusk" leaves the icon alone.
    bool iconChanges =
        applied_.isEmpty() ? theme != QLatin1String("dusk") : !applied_.startsWith(theme + u' ');
    applied_ = choice;
    palette_.setTheme(VtTheme::byId(theme));
    palette_.setTrueBlack(trueBlack);
    if (iconChanges) {
        auto done = setIcon(palette_.theme().id);
        if (!done) qCWarning(lcThemes) << "themes: kept the window icon -" << done.error();
    }
    return true;
}

tl::expected<QByteArray, QString> Themes::themedPng(const QString& themeId) {
    auto it = pngs_.find(themeId);
    if (it != pngs_.end()) return *it;
    tl::expected<QByteArray, QString> made =
        tl::unexpected(QStringLiteral("The logo couldn't be read."));
    QImage mark = vt::logo::mark();
    if (!mark.isNull()) made = vt::logo::png(vt::logo::recolour(mark, VtTheme::byId(themeId)));
    // A failure is stored too, so a logo that couldn't be read isn't tried again in this run.
    pngs_.insert(themeId, made);
    return made;
}

// An existing file is kept whatever its content, so different artwork needs a different file name.
// QSaveFile puts the file in place only at commit(), which also reports an earlier write error.
static bool writeOnce(const QString& path, const QByteArray& bytes) {
    if (QFile::exists(path)) return true;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(bytes);
    return file.commit();
}

tl::expected<QString, QString> Themes::setIcon(const QString& themeId) {
    if (iconDir_.isEmpty()) return tl::unexpected(QStringLiteral("There is no icon folder."));
    QString path = QDir(iconDir_).filePath(themeId + QStringLiteral("-2.ico"));
    if (!QFile::exists(path)) {
        auto png = themedPng(themeId);
        if (!png) return tl::unexpected(png.error());
        if (!writeOnce(path, vt::logo::ico(*png)))
            return tl::unexpected(QStringLiteral("Couldn't write the icon file."));
    }
    if (setIcon_) setIcon_(path);
    return path;
}

QUrl Themes::logoUrl(const QString& themeId) {
    if (themeId == QLatin1String("dusk") || iconDir_.isEmpty())
        return QUrl(QStringLiteral("qrc:/qt/qml/Vantrel/assets/images/app_logo_mark.png"));
    QString path = QDir(iconDir_).filePath(themeId + QStringLiteral(".png"));
    // The image is needed even when the file exists; a failure gives an empty URL.
    auto png = themedPng(themeId);
    if (!png || !writeOnce(path, *png)) return {};
    return QUrl::fromLocalFile(path);
}
