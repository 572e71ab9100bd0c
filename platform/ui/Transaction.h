#pragma once
#include <functional>
#include <memory>

namespace platform::ui {

// Groups layer changes and animations, as the platform's animation
// transactions do. A transaction's completion block runs once every
// animation added to a layer while it was open has ended (by the Clock) or
// been removed, and never before the next main-loop turn after its commit;
// with no animation it runs on that next turn. Nested transactions hold
// their outer one's completion back until they complete. Setting a
// completion or disabling actions outside begin/commit opens an implicit
// transaction that commits on the next main-loop turn. flushAnimations()
// (Animation.h) runs what waits for a turn at once. Main thread only.
class Transaction {
 public:
  static void begin();
  // Commits the innermost transaction; without one, does nothing.
  static void commit();

  static void setCompletionBlock(std::function<void()> block);
  static bool disableActions();
  static void setDisableActions(bool disable);
  // 0.25 s unless set inside the transaction.
  static double animationDuration();
  static void setAnimationDuration(double duration);

  // For layers: while the answer is held, the completion of the innermost
  // open transaction waits. nullptr when none is open.
  static std::shared_ptr<void> retainCurrent();
  // How many transactions are open (begun and not committed, implicit included).
  static int depth();
};

}  // namespace platform::ui
