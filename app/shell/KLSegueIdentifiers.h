#pragma once

namespace lumidor {

// The storyboard's segues between the splash, the sign-in screens and the
// root container: the same four identifiers lead from each of them.
inline constexpr const char* kShowLoginSettingsSegue = "showLoginSettings";  // the middleware address
inline constexpr const char* kShowLoginSegue = "showLogin";                  // the profile list
inline constexpr const char* kShowAuthorizeSegue = "showAuthorize";          // PIN authorisation
inline constexpr const char* kShowContainerViewSegue = "showContainerView";  // the signed-in app

}  // namespace lumidor
