#pragma once
// QuickScreen: the mirror's screen over a Qt Quick item tree (the window's content item in the
// program). The walk goes depth first from the root, a node before its children:
// - hidden subtrees (covered pages, other tabs, closed panels) and CompanionHidden are skipped
//   whole;
// - CompanionArea offers its buttons and rows even on the main screen; a Panel opens a group,
//   named by its first Eyebrow, else by its first bold text (weight 600 or more) outside any
//   control; a CompanionItem gathers the controls inside it under its title and subtitle;
// - text boxes are the TextInputs that aren't read-only, labelled by their VtTextField;
// - controls are the enabled PillButtons and the SettingRows that have an action, taken on the
//   main screen only inside a CompanionArea;
// - when any box or control lies in the popup on top (a dialog of a dialog host, a Qt Quick
//   popup, or a page pushed over the main screen), only those are kept.
//
// Ids are ObjectIds' (one integer per object while it lives). GUI thread only.

#include "features/companion/mirror.h"

#include <QHash>
#include <QObject>
#include <functional>
#include <memory>

class QQuickItem;
class QMetaObject;

namespace vt::companion {

// An integer for each object, the same for as long as the object lives and never given to
// another; forgotten when the object is destroyed.
class ObjectIds : public QObject {
  public:
    qint64 id(QObject* object);
    int size() const { return static_cast<int>(ids_.size()); }

  private:
    QHash<const QObject*, qint64> ids_;
    qint64 next_ = 1;
};

class QuickScreen final : public MirrorScreen {
  public:
    // root gives the item the walk starts from (null: nothing is on screen).
    explicit QuickScreen(std::function<QQuickItem*()> root);
    ~QuickScreen() override;

    ScreenFound find() override;
    bool shows(QObject* target) const override;
    void show(QObject* box) override;
    void setText(QObject* box, const QString& text) override;
    void submit(QObject* box) override;
    void press(QObject* control) override;

    // The walk from another root (tests and the benchmark).
    ScreenFound findFrom(QQuickItem* root);
    ObjectIds& ids() { return ids_; }

    struct Types; // what each item type is to the walk, worked out once a type

  private:
    std::function<QQuickItem*()> root_;
    ObjectIds ids_;
    std::unique_ptr<Types> types_;
};

// Scrolls the nearest scrolling area around item so that the item's top sits 30 % from the
// area's top, animated over 200 ms and clamped to the area's extent.
void scrollToUpperThird(QQuickItem* item);

} // namespace vt::companion
