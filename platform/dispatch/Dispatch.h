#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/base/Date.h"

// Queues, as the app's code used the platform's dispatch library: a main
// queue run by the main thread's run loop, global concurrent queues, serial
// queues, delayed work, groups and semaphores.
namespace platform::dispatch {

using base::TimeInterval;
using Block = std::function<void()>;

enum class QoS { Background, Utility, Default, UserInitiated, UserInteractive };

class Queue {
 public:
  virtual ~Queue() = default;
  // Runs the block later on this queue.
  virtual void async(Block block) = 0;
  // Runs the block on this queue and waits for it. Called from a block that
  // already runs on this (serial) queue, or on the main queue from the main
  // thread, it runs the block at once instead of deadlocking.
  virtual void sync(Block block) = 0;
  virtual bool isSerial() const = 0;
  virtual const std::string& label() const = 0;
  // True when the calling thread is running a block of this queue (for the
  // main queue: when it is the main thread).
  virtual bool isCurrent() const = 0;
};
using QueuePtr = std::shared_ptr<Queue>;

QueuePtr main();
QueuePtr global(QoS qos = QoS::Default);
QueuePtr makeSerial(std::string label);
// A concurrent queue of its own (labelled, limited to `width` blocks at once;
// 0 means the platform's default width). Its sync() runs the block on the
// calling thread, outside the width.
QueuePtr makeConcurrent(std::string label, int width = 0);

// The thread that runs the main run loop: the thread that started the process.
bool isMainThread();

// Runs the block on `queue` once `delay` seconds of base::Clock time have
// passed (at once for a delay of 0 or less). On a manual clock the block is
// on its queue by the time advance() returns; blocks due together are
// posted in deadline order.
void after(TimeInterval delay, QueuePtr queue, Block block);

// A counting semaphore. wait() with a negative timeout waits for ever; with
// a timeout in seconds of real (monotonic) time it answers false when the
// time ran out before a signal.
class Semaphore {
 public:
  explicit Semaphore(long value = 0);
  ~Semaphore();
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;
  void signal();
  bool wait(TimeInterval timeout = -1);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A dispatch group: counts work entered and left, runs notify blocks when
// the count returns to zero.
class Group {
 public:
  Group();
  ~Group();
  void enter();
  void leave();
  void async(const QueuePtr& queue, Block block);
  void notify(const QueuePtr& queue, Block block);
  // Waits (real time, negative for ever) until the group is empty; false on timeout.
  bool wait(TimeInterval timeout = -1);

 private:
  struct State;
  std::shared_ptr<State> state_;
};
using GroupPtr = std::shared_ptr<Group>;

}  // namespace platform::dispatch
