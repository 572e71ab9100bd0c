#pragma once

namespace lumidor {

// Registers the settings main screen under its class name (the shell's
// menu opens it by that name) and the parental unlock screen under its nib
// names (the base screen's route makes it by them). Idempotent.
void registerSettingsScreens();

}  // namespace lumidor
