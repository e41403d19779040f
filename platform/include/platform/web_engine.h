// How the web engine (trailers, previews) may start on this computer.
#pragma once

namespace vt::platform {

// Chromium refuses to start its sandbox as root and takes the whole process with it when a web
// view opens; a kiosk run as root gets the web engine without it, and only then. Sets
// QTWEBENGINE_DISABLE_SANDBOX=1 when the effective user is root and it is unset. Called before
// the web engine is initialised.
void prepare_web_engine();

} // namespace vt::platform
