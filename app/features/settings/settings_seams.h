#pragma once
// What the settings pages' view models share beyond their FeatureEnv: the addresses of the
// outside services they name, and the flag that outlives a page for its late replies.

#include "frame/feature_env.h"

#include <QString>
#include <functional>
#include <memory>

namespace vt::settings {

// TMDB's web site: VANTREL_ENDPOINT_TMDB_SITE, else the public site, without a trailing "/".
QString tmdbSite();
// The host part of an address ("www.themoviedb.org" of "https://www.themoviedb.org").
QString webDomain(const QString& address);

// Opens a web address in the desktop's browser (FeatureEnv::openUrl); false when it was not
// handed on.
using OpenUrl = std::function<bool(const QString& url)>;

// A flag shared with pending replies: false once its owner is gone, so a reply that comes
// back after the page was left changes nothing.
using Alive = std::shared_ptr<bool>;
inline Alive makeAlive() {
    return std::make_shared<bool>(true);
}

} // namespace vt::settings
