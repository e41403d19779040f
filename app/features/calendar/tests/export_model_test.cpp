// The export dialog's model: the entries it keeps, its texts, the file handed to the calendar
// application from a fresh private folder, and the file saved for Google Calendar.

#include "features/calendar/export_model.h"
#include "features/calendar/ics_writer.h"
#include "features/calendar/tests/calendar_rig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vt::calendar {
namespace {

using namespace vt::calendar::test;

// Stands in for the save dialog. It keeps the callback instead of calling it, so a test can look
// at the model while the dialog is up and then answer, cancel, or destroy the model first.
class RecordingPicker final : public SavePicker {
  public:
    void pick(const QString& suggestedName, Done done) override {
        suggested << suggestedName;
        pending = std::move(done);
    }
    void answer(std::optional<QString> path) {
        // The callback is moved out and pending cleared before the call, so a new pick made from
        // inside it would not be overwritten. With nothing pending the answer is dropped.
        auto done = std::move(pending);
        pending = nullptr;
        if (done) done(std::move(path));
    }
    QStringList suggested;
    Done pending;
};

struct ExportRig : CalendarRig {
    QTemporaryDir scratch;
    RecordingPicker picker;
    QList<QUrl> handed;
    bool appOpens = true;
    std::unique_ptr<ExportModel> model;

    // The scratch folder is a member and so exists before this changes TMPDIR for the whole
    // process. The exports then land in its tmp subfolder, and both go when the rig does.
    ExportRig() {
        qputenv("TMPDIR", scratch.filePath("tmp").toLocal8Bit());
        QDir().mkpath(scratch.filePath("tmp"));
        model = std::make_unique<ExportModel>(
            env,
            [this](const QUrl& file) {
                handed << file;
                return appOpens;
            },
            picker);
    }
    // Runs before the scratch folder is deleted, so the next rig doesn't try to make its own
    // folder under one that is gone.
    ~ExportRig() { qunsetenv("TMPDIR"); }
    // Out of date order on purpose of the checks: March 12, February 20, March 1. Against the
    // clock's March 10 the second is 18 days old and falls out of the export window; the third is
    // 9 days old and stays.
    QJsonArray entries() const {
        const QJsonObject show = series("tt1", "Show");
        return {episode(show, 1, 2, QDate(2026, 3, 12)), episode(show, 1, 1, QDate(2026, 2, 20)),
                episode(show, 1, 3, QDate(2026, 3, 1), QTime(21, 0))};
    }
    // Built with the same window and writer as the export, at the rig's fixed time, so the bytes
    // can be compared. It proves which content reaches the file, not that the format is right.
    QByteArray expected() const {
        return ics::buildIcs(ExportModel::exportWindow(entries(), now), now);
    }
};

// A file that can't be opened reads as empty, which then fails the comparison with the expected
// calendar.
QByteArray slurp(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(ExportModelTest, TheWindowAndTheTexts) {
    ExportRig rig;
    EXPECT_EQ(rig.model->intro(), "There are no upcoming releases to add yet.");
    rig.model->setEntries(rig.entries());
    ASSERT_EQ(rig.model->count(), 2) << "the one of 18 days ago is left out";
    EXPECT_EQ(rig.model->entries()[0].video().id(), "tt1:1:3") << "earliest first";
    EXPECT_EQ(rig.model->intro(),
              "2 releases from your library, each linking back to Vantrel. Export again later to "
              "add new ones; ones already added are updated, not doubled.");
    rig.model->setEntries({rig.entries()[0]});
    EXPECT_TRUE(rig.model->intro().startsWith("1 release from your library"));
}

TEST(ExportModelTest, TheCalendarAppGetsAFileInAFreshPrivateFolder) {
    ExportRig rig;
    rig.model->setEntries(rig.entries());
    rig.model->openInApp();
    ASSERT_EQ(rig.handed.size(), 1);
    const QString path = rig.handed[0].toLocalFile();
    EXPECT_TRUE(rig.handed[0].isLocalFile());
    const QFileInfo file(path);
    EXPECT_EQ(file.fileName(), "Vantrel episodes.ics");
    EXPECT_TRUE(file.dir().path().startsWith(rig.scratch.filePath("tmp") + "/"))
        << path.toStdString();
    EXPECT_EQ(path, file.dir().path() + "/Vantrel episodes.ics");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(file.dir().path()).constData(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: the owner has full access,
    // group and others none.
    EXPECT_EQ(info.st_mode & 0777, 0700);
    EXPECT_EQ(slurp(path), rig.expected());
    EXPECT_EQ(rig.model->status(), "Opened in your calendar app. Choose Import or Save there.");

    // Each export its own folder; the last one stays for the application to read.
    rig.appOpens = false;
    rig.model->openInApp();
    ASSERT_EQ(rig.handed.size(), 2);
    EXPECT_NE(QFileInfo(rig.handed[1].toLocalFile()).dir(), file.dir());
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(rig.model->status(), "No calendar app opened the file.");
}

TEST(ExportModelTest, NoFolderNoFileNoStatus) {
    const auto atRoot = [] {
        return QDir("/").entryList({"vantrel-calendar-*"}, QDir::AllEntries | QDir::Hidden);
    };
    // Taken before the export runs, so folders already at the root don't count against it.
    const QStringList before = atRoot();
    ExportRig rig;
    rig.model->setEntries(rig.entries());
    QFile blocker(rig.scratch.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The temporary folder is a file, or lies under one (Qt then names none at all).
    for (const char* temp : {"file", "file/under"}) {
        // Replaces the value the rig's constructor set. It takes effect though the model already
        // exists, because the folder is looked up at each export.
        qputenv("TMPDIR", rig.scratch.filePath(temp).toLocal8Bit());
        rig.model->openInApp();
        EXPECT_TRUE(rig.handed.isEmpty()) << temp;
        EXPECT_EQ(rig.model->status(), "") << temp;
    }
    EXPECT_EQ(atRoot(), before) << "nothing made at the root in place of the temporary folder";
}

// The suffix is added unless the name already ends in it, in upper or lower case. In
// "archive.ics.bak" it isn't at the end, so another is added.
TEST(ExportModelTest, SavedForGoogleCalendar) {
    struct Case {
        const char* chosen;
        const char* written;
    };
    const Case cases[] = {{"events", "events.ics"},
                          {"events.ICS", "events.ICS"},
                          {"my.ics", "my.ics"},
                          {"archive.ics.bak", "archive.ics.bak.ics"}};
    for (const Case& c : cases)
        EXPECT_EQ(ExportModel::icsPath(c.chosen), c.written) << c.chosen;

    ExportRig rig;
    rig.model->setEntries(rig.entries());
    const QString target = rig.scratch.filePath("events");
    // The picker will answer with "events", but the old file has the suffix, so this checks that
    // the final name is the one replaced.
    QFile old(target + ".ics");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older export");
    old.close();
    rig.model->saveForGoogle();
    EXPECT_EQ(rig.picker.suggested, QStringList{"Vantrel episodes.ics"});
    EXPECT_EQ(rig.model->status(), "") << "nothing before the dialog answers";
    rig.picker.answer(target);
    EXPECT_EQ(slurp(target + ".ics"), rig.expected()) << "the confirmed file is replaced";
    EXPECT_EQ(rig.opened,
              QStringList{"https://calendar.google.com/calendar/u/0/r/settings/export"});
    EXPECT_EQ(rig.model->status(),
              "Saved. On the Google Calendar page that opened, pick the file under Import.");
    EXPECT_TRUE(rig.handed.isEmpty());
}

// Each block has its own rig, so records and statuses don't carry over. A failure at any step
// leaves the status empty and stops what would follow.
TEST(ExportModelTest, SavingStopsAtACancelAFailureOrAClosedDialog) {
    {
        ExportRig rig;
        rig.model->setEntries(rig.entries());
        rig.model->saveForGoogle();
        rig.picker.answer(std::nullopt);
        EXPECT_TRUE(rig.opened.isEmpty());
        EXPECT_EQ(rig.model->status(), "");
    }
    {
        // A folder where the file should go: the write fails, nothing opens.
        ExportRig rig;
        rig.model->setEntries(rig.entries());
        QDir().mkpath(rig.scratch.filePath("taken.ics"));
        rig.model->saveForGoogle();
        rig.picker.answer(rig.scratch.filePath("taken.ics"));
        EXPECT_TRUE(rig.opened.isEmpty());
        EXPECT_EQ(rig.model->status(), "");
    }
    {
        // The browser didn't take the page: saved, but no word of a page that opened.
        ExportRig rig;
        rig.openable = false;
        // Swaps the start of the address and keeps the path. It is set after the model is built
        // and stays until the picker has answered, as the page is opened from within that answer.
        qputenv("VANTREL_ENDPOINT_GOOGLE_CALENDAR", "http://127.0.0.1:9/");
        rig.model->setEntries(rig.entries());
        rig.model->saveForGoogle();
        rig.picker.answer(rig.scratch.filePath("a.ics"));
        qunsetenv("VANTREL_ENDPOINT_GOOGLE_CALENDAR");
        EXPECT_TRUE(QFile::exists(rig.scratch.filePath("a.ics")));
        EXPECT_EQ(rig.opened, QStringList{"http://127.0.0.1:9/calendar/u/0/r/settings/export"});
        EXPECT_EQ(rig.model->status(), "");
    }
    {
        // The dialog closed while the save dialog was up.
        ExportRig rig;
        rig.model->setEntries(rig.entries());
        rig.model->saveForGoogle();
        // The picker still holds the callback when the model is gone. Answering must then write no
        // file and open no page.
        rig.model.reset();
        rig.picker.answer(rig.scratch.filePath("late.ics"));
        EXPECT_FALSE(QFile::exists(rig.scratch.filePath("late.ics")));
        EXPECT_TRUE(rig.opened.isEmpty());
    }
}

} // namespace
} // namespace vt::calendar
