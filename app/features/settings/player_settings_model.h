#pragma once
// PlayerSettingsModel: the player page. Every value is a user setting the core keeps in
// "playerSettings"; the page reads each one with its default, sends "player.set" for a change
// and shows the new value only when the next "playerSettings" event carries it. The page's
// blocks are a fixed table; what changes with the settings is which chip is selected, which
// switch is on, the preview and whether the countdown is shown, so an event never rebuilds
// a control and the focused one keeps the focus.

#include "features/settings/settings_seams.h"

#include <QColor>
#include <QJsonObject>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace vt::settings {

class PlayerSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The blocks in page order: {kind ("external", "switches", "preview", "choice", "note"),
    // key, title, note, icon, chips: [labels], rows: [{key, title, subtitle, icon}]}.
    Q_PROPERTY(QVariantList blocks READ blocks CONSTANT)
    // Counts the changes of what the page shows. Bindings read it to follow selectedIndex() and
    // switchOn(): a map read from QML is a new script object at every read, and a page of
    // panels reading one at each event made enough garbage for a collection to fall among a
    // run of presses.
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    Q_PROPERTY(bool countdownShown READ countdownShown NOTIFY switchesChanged)
    // The preview in three parts, each from its own settings: the sample line's font and
    // colour, its backing (a box, or the outline without one), and its height.
    Q_PROPERTY(double previewSize READ previewSize NOTIFY previewTextChanged)
    Q_PROPERTY(QColor previewColor READ previewColor NOTIFY previewTextChanged)
    Q_PROPERTY(bool previewBold READ previewBold NOTIFY previewTextChanged)
    Q_PROPERTY(double previewBox READ previewBox NOTIFY previewBoxChanged)
    Q_PROPERTY(bool previewOutline READ previewOutline NOTIFY previewBoxChanged)
    Q_PROPERTY(double previewBottom READ previewBottom NOTIFY previewPlaceChanged)

  public:
    explicit PlayerSettingsModel(QObject* parent = nullptr);
    explicit PlayerSettingsModel(CoreLink& core, QObject* parent = nullptr);

    // Follows "playerSettings" from its last value on; once.
    Q_INVOKABLE void start();
    void setSettings(const QJsonObject& settings);

    QVariantList blocks() const;
    int revision() const { return revision_; }
    // The index of the key's selected chip; -1 when the stored value matches none.
    Q_INVOKABLE int selectedIndex(const QString& key) const {
        return selection_.value(key, -1).toInt();
    }
    // Whether the key's switch shows on.
    Q_INVOKABLE bool switchOn(const QString& key) const { return switches_.value(key).toBool(); }
    bool countdownShown() const;
    double previewSize() const;
    QColor previewColor() const;
    bool previewBold() const;
    double previewBox() const;
    bool previewOutline() const { return previewBox() <= 0; }
    double previewBottom() const;

    // Sends the chip's value for the key.
    Q_INVOKABLE void choose(const QString& key, int index);
    // Sends the opposite of the switch's current value.
    Q_INVOKABLE void toggle(const QString& key);

    // "FF" and the colour without its first "#" as a hexadecimal ARGB number; white when it
    // isn't one.
    static QColor subtitleColor(const QString& stored);

  signals:
    void changed();
    void switchesChanged();
    void previewTextChanged();
    void previewBoxChanged();
    void previewPlaceChanged();

  private:
    void rebuild();

    CoreLink& core_;
    QJsonObject settings_;
    QVariantMap selection_, switches_;
    QVariantList previewText_, previewBox_, previewPlace_;
    int revision_ = 0;
    bool started_ = false;
    Alive alive_ = makeAlive();
};

} // namespace vt::settings
