#pragma once
// Qt Quick Test shows each test file in one window of its own, the stage, and activates it
// once, before the first case. A case that opens windows of its own leaves none active when
// they close, and remote input (with the focus rules it brings) follows the active window.
// So as every case starts (before its init()) the stage is asked to take the activation
// again; the case's first wait carries it out.

namespace vt::testing {

// Call once, before the first test file's window shows.
void activateStageForEveryCase();

} // namespace vt::testing
