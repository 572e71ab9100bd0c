#pragma once
#include <memory>
#include <string>

namespace platform::ui {

// The interface idioms, as the platform numbers them.
enum class UserInterfaceIdiom : long { unspecified = -1, phone = 0, pad = 1 };

// The direction the application's interface is laid out in, as the platform
// numbers it.
enum class UserInterfaceLayoutDirection : long { leftToRight = 0, rightToLeft = 1 };

// The device the app runs on (the role of the platform's current device).
// There is no phone here, so every fact is a setting with a default that
// describes a phone; tests and the app's launcher change them.
//
// Defaults: idiom phone; model "iPhone" ("iPad" while the idiom is pad and no
// model was set); system name "iOS" and version "12.4", fixed rather than
// taken from the host's kernel, so the texts look like those of the devices
// the app was made for and stay the same on every machine; name the host
// name of this machine. The layout direction (left to right by default) is
// the application's, kept here until the application object owns it.
//
// All members may be used from any thread.
class Device {
 public:
  static Device& currentDevice();

  UserInterfaceIdiom userInterfaceIdiom() const;
  void setUserInterfaceIdiom(UserInterfaceIdiom idiom);

  // The model's text ("iPhone", "iPad").
  std::string model() const;
  // Empty clears a set model, so the idiom decides again.
  void setModel(std::string model);

  // The name the owner gave the device.
  std::string name() const;
  void setName(std::string name);

  std::string systemName() const;
  void setSystemName(std::string name);

  std::string systemVersion() const;
  void setSystemVersion(std::string version);

  UserInterfaceLayoutDirection userInterfaceLayoutDirection() const;
  void setUserInterfaceLayoutDirection(UserInterfaceLayoutDirection direction);

  // Back to the defaults above.
  void reset();

 private:
  Device();
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform::ui
