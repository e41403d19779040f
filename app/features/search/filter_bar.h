#pragma once
// FilterBarState: which panel of a page's filter bar is open. One panel at a time; the
// page's back handler closes it first.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace vt::discover {

class FilterBarState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the search and anime pages.")
    Q_PROPERTY(QString openPanel READ openPanel NOTIFY changed)

  public:
    using QObject::QObject;
    QString openPanel() const { return open_; }
    // The chip of the open panel closes it; another chip switches to its panel.
    Q_INVOKABLE void toggle(const QString& panel) {
        open_ = open_ == panel ? QString() : panel;
        emit changed();
    }
    // False when no panel was open.
    Q_INVOKABLE bool closePanel() {
        if (open_.isEmpty()) return false;
        const QString was = open_;
        open_.clear();
        emit changed();
        emit closed(was);
        return true;
    }

  signals:
    void changed();
    // The panel went away: its chip takes the focus back.
    void closed(const QString& panel);

  private:
    QString open_;
};

} // namespace vt::discover
