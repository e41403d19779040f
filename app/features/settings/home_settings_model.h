#pragma once
// HomeSettingsModel: the Home layout page. It loads the rows once from "home.rows", applies
// every edit (move, hide, show, rename) to its own copy at once and stores the whole layout
// with "home.setLayout". The core runs each command as a task of its own, so two layouts sent
// close together could be stored in either order: at most one is in flight, and edits made
// meanwhile replace the one waiting, which goes when the reply comes. A reset stores {} the
// same way and loads the rows again once both its reply and 300 ms have passed.
//
// QML: rowList (KeyedList keyed by the row key; entry {key, title, defaultTitle, addonName,
// hidden, position, detail, companionTitle, first, last}), loading, error, hasRows,
// previewsOn, trailersOn, start(), move(), toggle(), rename(), reset(), togglePreviews(),
// toggleTrailers().

#include "features/settings/settings_seams.h"
#include "lists/keyed_list.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace vt::settings {

class HomeSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vt::lists::KeyedList* rowList READ rowList CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool hasRows READ hasRows NOTIFY changed)
    Q_PROPERTY(bool previewsOn READ previewsOn NOTIFY settingsChanged)
    Q_PROPERTY(bool trailersOn READ trailersOn NOTIFY settingsChanged)

  public:
    static constexpr int kReloadMs = 300;

    explicit HomeSettingsModel(QObject* parent = nullptr);
    HomeSettingsModel(CoreLink& core, InputClock& clock, QObject* parent = nullptr);
    ~HomeSettingsModel() override;

    // Loads the rows and follows "playerSettings"; once.
    Q_INVOKABLE void start();

    lists::KeyedList* rowList() { return &rowList_; }
    const QJsonArray& rows() const { return rows_; }
    bool loading() const { return !rowsLoaded_ && error_.isEmpty(); }
    QString error() const { return error_; }
    bool hasRows() const { return rowsLoaded_; }
    bool previewsOn() const;
    bool trailersOn() const;

    // Step -1 for "Up", +1 for "Down"; nothing past either end.
    Q_INVOKABLE void move(int index, int step);
    Q_INVOKABLE void toggle(int index);
    // The rename dialog's result: undefined or null for Cancel; the trimmed text, or the
    // default name when that is blank.
    Q_INVOKABLE void rename(int index, const QVariant& result);
    Q_INVOKABLE void reset();
    Q_INVOKABLE void togglePreviews();
    Q_INVOKABLE void toggleTrailers();

    // The layout of the rows as they are now: {order, hidden, names}.
    QJsonObject layout() const;
    // addonName, `was "<defaultTitle>"` when renamed, "hidden", joined by " · ".
    static QString detailOf(const QJsonObject& row);

  signals:
    void changed();
    void settingsChanged();

  private:
    void load();
    void setRows(QJsonArray rows);
    void save(const QJsonObject& layout, bool isReset);
    void sendNext();
    void reloadWhenReady();
    QJsonObject rowAt(int index) const { return rows_.at(index).toObject(); }

    CoreLink& core_;
    InputClock& clock_;
    QJsonArray rows_;
    bool rowsLoaded_ = false;
    QString error_;
    lists::KeyedList rowList_;
    bool started_ = false;

    // The layout store: one "home.setLayout" in flight, at most one waiting.
    struct Pending {
        QJsonObject layout;
        bool isReset = false;
    };
    bool inFlight_ = false;
    std::optional<Pending> waiting_;
    // A reset's reload waits for both of these.
    bool resetReplied_ = false, resetTimed_ = false, resetting_ = false;
    int resetTimer_ = 0;
    Alive alive_ = makeAlive();
};

} // namespace vt::settings
