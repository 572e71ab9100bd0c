#pragma once
#include <string>

// The app's folders. Everything the app stores lives under one home folder,
// laid out as the phone platform lays out an app's sandbox, so code that
// builds paths from those names finds the same places here.
//
// The home is $LUMIDOR_HOME, else $XDG_DATA_HOME/lumidor, else
// ~/.local/share/lumidor. The environment is read on every call (through
// base::environment, which whoever changes these variables while workers
// run goes through too), so a test that points LUMIDOR_HOME elsewhere sees
// the change at once. Each folder is created when asked for.
namespace platform::base {

class Paths {
 public:
  static std::string home();
  // The home's path, not created (to check it before anything is made there).
  static std::string homePath();
  static std::string documents();           // home/Documents
  static std::string library();             // home/Library
  static std::string applicationSupport();  // home/Library/Application Support
  static std::string caches();              // home/Library/Caches
  static std::string preferences();         // home/Library/Preferences
  static std::string tmp();                 // home/tmp

  // Read-only resources shipped with the app: $LUMIDOR_RESOURCES, else the
  // folder the build was configured with. Not created.
  static std::string resourcesDir();

  // Joins two path parts with exactly one separator.
  static std::string join(const std::string& dir, const std::string& name);
};

}  // namespace platform::base
