#pragma once

namespace lumidor {

// Registers the settings main screen and the debug screen under their class
// names (the shell's menu opens them by those names) and the parental unlock
// screen under its nib names (the base screen's route makes it by them).
// Idempotent.
void registerSettingsScreens();

}  // namespace lumidor
