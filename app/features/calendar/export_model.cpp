/*
 * Filters the calendar's entries to a window around now and hands them on as an iCalendar file.
 * setEntries() has to come first: it fills the list that intro() counts and write() exports, and
 * until then an export holds no events. Both ways out, openInApp() and saveForGoogle(), go through
 * write() and set a status only once the file is on disk.
 */
#include "features/calendar/export_model.h"

#include "features/calendar/ics_writer.h"
#include "input/endpoint.h"

#include <QDesktopServices>
#include <QDir>
#include <QSaveFile>
#include <QTemporaryDir>
#include <algorithm>

namespace vt::calendar {

// picker_ takes its value from ownPicker_, so ownPicker_ must stay declared before it in the
// class.
ExportModel::ExportModel(QObject* parent)
    : QObject(parent), env_(programEnv()),
      openFile_([](const QUrl& file) { return QDesktopServices::openUrl(file); }),
      ownPicker_(quickSavePicker(this)), picker_(ownPicker_.get()) {}

// env and picker are only referred to, so both must outlive the model; ownPicker_ stays empty
// here.
ExportModel::ExportModel(FeatureEnv& env, FileOpener openFile, SavePicker& picker, QObject* parent)
    : QObject(parent), env_(env), openFile_(std::move(openFile)), picker_(&picker) {}

// There is no upper bound, and the lower one is exclusive: with now at 20 March 12:00, an entry
// airing on 6 March at 12:00 is left out and one a second later is kept.
QList<CalendarEpisode> ExportModel::exportWindow(const QJsonArray& entries, const QDateTime& now) {
    const QDateTime from = now.addDays(-kDaysBack);
    QList<CalendarEpisode> out;
    for (const QJsonValue& v : entries) {
        // An entry that read() can't make sense of is skipped without stopping the rest.
        auto entry = CalendarEpisode::read(v.toObject());
        if (entry && entry->airsAt() > from) out.append(std::move(*entry));
    }
    // Stable, so entries with the same air time keep the order they came in.
    std::stable_sort(
        out.begin(), out.end(),
        [](const CalendarEpisode& a, const CalendarEpisode& b) { return a.airsAt() < b.airsAt(); });
    return out;
}

QString ExportModel::icsPath(const QString& chosen) {
    return chosen.endsWith(QLatin1String(".ics"), Qt::CaseInsensitive) ? chosen : chosen + ".ics";
}

void ExportModel::setEntries(const QJsonArray& entries) {
    json_ = entries;
    // The window is measured here, once; an export made later uses this list but takes a fresh
    // time for its DTSTAMP.
    entries_ = exportWindow(entries, env_.now());
    emit changed();
}

QString ExportModel::intro() const {
    if (entries_.isEmpty()) return QStringLiteral("There are no upcoming releases to add yet.");
    return QString::number(entries_.size()) +
           (entries_.size() == 1 ? QStringLiteral(" release") : QStringLiteral(" releases")) +
           QStringLiteral(" from your library, each linking back to Vantrel. Export again later "
                          "to add new ones; ones already added are updated, not doubled.");
}

void ExportModel::setStatus(const QString& status) {
    status_ = status;
    emit changed();
}

bool ExportModel::write(const QString& path) const {
    // QSaveFile writes beside the target and replaces it only in commit(), so a failed export
    // leaves an older file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning("calendar: can't write %s: %s", qPrintable(path), qPrintable(file.errorString()));
        return false;
    }
    file.write(ics::buildIcs(entries_, env_.now()));
    // commit() also fails when an earlier write() did, which is why the result of that call isn't
    // checked.
    if (!file.commit()) {
        qWarning("calendar: can't write %s: %s", qPrintable(path), qPrintable(file.errorString()));
        return false;
    }
    return true;
}

void ExportModel::openInApp() {
    // Qt names no temporary folder (an empty path) when the system's doesn't exist.
    const QString temp = QDir::tempPath();
    // Without this check the template below would start at "/vantrel-calendar-", a folder in the
    // root of the file system.
    if (temp.isEmpty()) {
        qWarning("calendar: there is no temporary folder for the export");
        return;
    }
    // A fresh folder of our own (mkdtemp: 0700) that outlives the dialog: the calendar
    // application reads the file after we handed it over.
    QTemporaryDir folder(temp + QStringLiteral("/vantrel-calendar-XXXXXX"));
    if (!folder.isValid()) {
        qWarning("calendar: can't make a folder for the export: %s",
                 qPrintable(folder.errorString()));
        return;
    }
    folder.setAutoRemove(false);
    const QString path = folder.path() + QLatin1Char('/') + QLatin1String(kFileName);
    if (!write(path)) return;
    const bool opened = openFile_(QUrl::fromLocalFile(path));
    setStatus(opened ? QStringLiteral("Opened in your calendar app. Choose Import or Save there.")
                     : QStringLiteral("No calendar app opened the file."));
}

void ExportModel::saveForGoogle() {
    // The dialog may answer after the model is gone. The weak pointer expires together with
    // alive_, so the callback tests it before it touches a member.
    std::weak_ptr<bool> alive = alive_;
    picker_->pick(QString::fromLatin1(kFileName), [this, alive](std::optional<QString> chosen) {
        if (alive.expired() || !chosen) return;
        // The file comes before the page, so the import page opens only when there is something to
        // pick.
        if (!write(icsPath(*chosen))) return;
        const QString page = input::endpoint("GOOGLE_CALENDAR", "https://calendar.google.com") +
                             QStringLiteral("/calendar/u/0/r/settings/export");
        if (!env_.openUrl(page)) return;
        setStatus(QStringLiteral(
            "Saved. On the Google Calendar page that opened, pick the file under Import."));
    });
}

} // namespace vt::calendar
