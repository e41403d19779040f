#pragma once
// The phone companion joined to the program: its mirror walks the program window, and a phone
// that asks for a settings page closes the shell's popups and resets the navigation to the
// settings tab. Called once the root view started; later calls do nothing.

namespace vt::shell {

void startCompanion();

// What a phone's "page" does before the section opens: every popup closed, the navigation reset
// to the settings tab.
void companionToSettings();

} // namespace vt::shell
