#pragma once
// For the tests that run the interface on the real core in build/stage (VT_STAGE_DIR): the
// core kept on this machine and started as the program's start-up starts it. The test links
// vt_core_test_support, whose core_rig.h points the web addresses at loopback.

#include "support/core_rig.h"
#include "testing/quick_setup.h"
#include "testing/tree_path_qt.h"

#include <QDir>
#include <cstdlib>

namespace vt::testing {

// Every web address on a closed loopback port, no mDNS on the machine's network, the staged
// core on the data and cache folders inside folder, and remote input listening.
inline void startStagedCore(const QDir& folder) {
    vt::test::keep_web_local(vt::test::UpdateFeed::closed);
    ::setenv("VANTREL_MDNS", "off", 1);
    startCore(treePath(VT_STAGE_DIR), folder);
    startProgramInput();
}

} // namespace vt::testing
