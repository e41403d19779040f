#pragma once
// The mirror's pages over the program: the settings sections, the settings screen's current
// section and the navigation of an env. toSettings closes every popup and resets the
// navigation to the settings tab (the shell hands it in: popups and the stack are its own).

#include "features/companion/mirror.h"
#include "frame/feature_env.h"

#include <QObject>
#include <functional>

namespace vt::companion {

class ProgramPages final : public QObject, public MirrorPages {
  public:
    ProgramPages(FeatureEnv& env, std::function<void()> toSettings, QObject* parent = nullptr);

    QJsonArray pages() const override { return pages_; }
    QJsonValue page() const override;
    bool open(const QString& name) override;

  private:
    FeatureEnv& env_;
    std::function<void()> toSettings_;
    AppTab::Tab tab_ = AppTab::home;
    const QJsonArray pages_;
};

} // namespace vt::companion
