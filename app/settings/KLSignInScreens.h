#pragma once

namespace lumidor {

// Registers the sign-in screens under their class names, which are also
// their storyboard identifiers ("KLLoginSettingsViewController",
// "KLAuthenticationViewController", "KLLoginViewController"), so the
// storyboard's segues "showLoginSettings", "showAuthorize" and "showLogin"
// make them by name. Idempotent.
void registerSignInScreens();

}  // namespace lumidor
