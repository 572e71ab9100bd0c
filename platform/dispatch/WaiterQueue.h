#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/dispatch/Dispatch.h"

namespace platform::dispatch {

// A serial queue whose blocks run on the thread that waits on it. A caller
// that blocks until work done elsewhere has answered (a synchronous request)
// runs that work's callbacks itself, instead of sleeping while another
// thread runs them and then wakes it: a hand-off between threads saved, and
// on a busy machine each hand-off waits for a processor.
//
// It is waited on once. When runUntil returns (its condition held, or the
// time ran out) the blocks left, and every block posted later, run in order
// on a serial queue of its own, so nothing posted is ever stranded; they
// still count as this queue's (isCurrent). A queue never waited on keeps
// its blocks: wait on every one made.
class WaiterQueue final : public Queue, public std::enable_shared_from_this<WaiterQueue> {
 public:
  static std::shared_ptr<WaiterQueue> make(std::string label);
  ~WaiterQueue() override;

  void async(Block block) override;
  // From the waiting thread's own block, runs at once; elsewhere posts the
  // block and waits until it ran (on the waiter, or after it left).
  void sync(Block block) override;
  bool isSerial() const override { return true; }
  const std::string& label() const override;
  bool isCurrent() const override;

  // Runs the queue's blocks on the calling thread, in the order posted,
  // until `done` answers true (asked before each block and after it) or
  // `timeout` seconds of real time passed (negative: for ever). Answers
  // done's last answer. A block that throws ends the wait, the queue left
  // as after any other end.
  bool runUntil(const std::function<bool()>& done, TimeInterval timeout = -1);

 private:
  explicit WaiterQueue(std::string label);
  void leave();
  struct State;
  std::unique_ptr<State> state_;
};
using WaiterQueuePtr = std::shared_ptr<WaiterQueue>;

}  // namespace platform::dispatch
