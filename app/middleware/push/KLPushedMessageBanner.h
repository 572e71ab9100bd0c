#pragma once
#include <cstddef>
#include <optional>
#include <string>

namespace lumidor {

// Shows a pushed operator message as the information banner, never over
// what a person must read or answer first: while the loading indicator
// shows (a loader, or a status such as "The PIN is not correct."), an alert
// is on top of the key window, or the track chooser is open, the message
// waits and is looked at again every kLookAgain seconds; waiting messages
// show one after the other, in the order they came, each as sent (the same
// text sent again shows again). Only a flood is cut: beyond kMaxWaiting,
// far more than an operator sends, the oldest waiting message is dropped, so
// a peer cannot queue without end. Main thread only.
class KLPushedMessageBanner {
 public:
  static constexpr double kLookAgain = 0.5;
  static constexpr std::size_t kMaxWaiting = 100;

  static void show(std::optional<std::string> content);
  // Something a person must read first is in front.
  static bool somethingInFront();
  // Drops what waits (tests).
  static void reset();
  // How many wait (tests).
  static std::size_t waitingCount();
};

}  // namespace lumidor
