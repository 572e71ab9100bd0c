#pragma once
#include <optional>
#include <string>

namespace lumidor {

// Shows a pushed operator message as the information banner, never over
// what a person must read or answer first: while the loading indicator
// shows (a loader, or a status such as "The PIN is not correct."), an alert
// is on top of the key window, or the track chooser is open, the message
// waits and is looked at again every kLookAgain seconds; waiting messages
// show one after the other, in the order they came. Main thread only.
class KLPushedMessageBanner {
 public:
  static constexpr double kLookAgain = 0.5;

  static void show(std::optional<std::string> content);
  // Something a person must read first is in front.
  static bool somethingInFront();
  // Drops what waits (tests).
  static void reset();
};

}  // namespace lumidor
