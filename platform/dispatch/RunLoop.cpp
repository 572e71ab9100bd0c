/*
 * Runs the main queue's blocks on the main thread. Posted blocks gather in one mutex-guarded
 * queue, and the three run functions take them out one at a time and run them with the lock
 * released, so a block may itself post more or ask for a stop. Of the three, only runMain consumes
 * the stop flag.
 */
#include "platform/dispatch/RunLoop.h"

#include <algorithm>
#include <cassert>

#include "platform/dispatch/DispatchInternal.h"
#include "platform/dispatch/PromptWakeUps.h"

namespace platform::dispatch {

namespace detail {

MainLoop& MainLoop::shared() {
  static MainLoop* loop = new MainLoop;
  return *loop;
}

void MainLoop::post(Block block) {
  std::lock_guard lock(mutex_);
  blocks_.push_back(std::move(block));
  cv_.notify_all();
}

Block MainLoop::tryTake() {
  std::lock_guard lock(mutex_);
  if (blocks_.empty()) return {};
  Block block = std::move(blocks_.front());
  blocks_.pop_front();
  return block;
}

void MainLoop::waitForWork(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  waitUntil(cv_, lock, deadline, [this] { return !blocks_.empty() || stop_; });
}

void MainLoop::requestStop() {
  std::lock_guard lock(mutex_);
  stop_ = true;
  cv_.notify_all();
}

bool MainLoop::takeStop() {
  std::lock_guard lock(mutex_);
  // Read and cleared in one locked step: several requests made before this end a single run.
  return std::exchange(stop_, false);
}

void runMainBlock(Block& block) {
  CurrentQueueScope scope(main().get());
  block();
  // Captures are destroyed while the scope still marks the main queue as current.
  block = nullptr;
}

}  // namespace detail

namespace {
// A predicate may turn true by another thread's work without any block
// reaching the main queue; look at it again this often while idle.
constexpr std::chrono::milliseconds kPredicatePoll{5};
}  // namespace

void runMain() {
  assert(isMainThread());
  askForPromptWakeUps();
  auto& loop = detail::MainLoop::shared();
  for (;;) {
    // Looked at before each block, so blocks still queued at a stop stay for a later run.
    if (loop.takeStop()) return;
    if (Block block = loop.tryTake()) {
      detail::runMainBlock(block);
    } else {
      loop.waitForWork(std::chrono::steady_clock::time_point::max());
    }
  }
}

void stopMain() { detail::MainLoop::shared().requestStop(); }

bool runMainUntil(const std::function<bool()>& predicate, base::TimeInterval timeout) {
  assert(isMainThread());
  askForPromptWakeUps();
  auto& loop = detail::MainLoop::shared();
  auto deadline = detail::deadlineAfter(timeout);
  for (;;) {
    if (predicate()) return true;
    if (Block block = loop.tryTake()) {
      detail::runMainBlock(block);
      continue;
    }
    auto now = std::chrono::steady_clock::now();
    // Reached only with the queue empty, so ready blocks run even after the deadline.
    if (now >= deadline) return predicate();
    // With 3 ms left it waits at most 3 ms, with 10 s left 5 ms.
    loop.waitForWork(std::min(deadline, now + kPredicatePoll));
  }
}

int drainMain() {
  assert(isMainThread());
  askForPromptWakeUps();
  auto& loop = detail::MainLoop::shared();
  int count = 0;
  while (Block block = loop.tryTake()) {
    detail::runMainBlock(block);
    ++count;
  }
  return count;
}

}  // namespace platform::dispatch
