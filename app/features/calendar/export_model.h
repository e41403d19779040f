#pragma once
// ExportModel: the export dialog of the calendar page. It keeps the calendar's entries that
// aired within the last 14 days or are still to come, earliest first, and writes them as
// "Vantrel episodes.ics": either into a fresh private folder (0700, kept so that the calendar
// application can still read it) that the desktop's opener hands to the calendar application,
// or where the user saves it, after which Google Calendar's import page opens in the browser.
// A failure to make the folder, write the file or open it ends the action with no new status.

#include "features/calendar/save_picker.h"
#include "frame/feature_env.h"
#include "state/records/episodes.h"

#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

namespace vt::calendar {

class ExportModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QJsonArray entries READ entriesJson WRITE setEntries NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(QString intro READ intro NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)

  public:
    static constexpr const char* kFileName = "Vantrel episodes.ics";
    static constexpr int kDaysBack = 14;
    // Opens a file with the desktop's default application; whether something took it.
    using FileOpener = std::function<bool(const QUrl& file)>;

    explicit ExportModel(QObject* parent = nullptr);
    ExportModel(FeatureEnv& env, FileOpener openFile, SavePicker& picker,
                QObject* parent = nullptr);

    // All the calendar's entries; the dialog keeps those of the export window.
    void setEntries(const QJsonArray& entries);
    QJsonArray entriesJson() const { return json_; }
    const QList<CalendarEpisode>& entries() const { return entries_; }
    int count() const { return int(entries_.size()); }
    QString intro() const;
    QString status() const { return status_; }

    // The entries whose air time is later than now less 14 days, by air time.
    static QList<CalendarEpisode> exportWindow(const QJsonArray& entries, const QDateTime& now);
    // The chosen path with ".ics" added unless it ends so (in any case).
    static QString icsPath(const QString& chosen);

    Q_INVOKABLE void openInApp();
    Q_INVOKABLE void saveForGoogle();

  signals:
    void changed();

  private:
    bool write(const QString& path) const;
    void setStatus(const QString& status);

    FeatureEnv& env_;
    FileOpener openFile_;
    std::unique_ptr<SavePicker> ownPicker_; // the dialog's, when QML made it
    SavePicker* picker_;
    QJsonArray json_;
    QList<CalendarEpisode> entries_;
    QString status_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vt::calendar
