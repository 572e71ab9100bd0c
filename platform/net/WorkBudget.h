#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/Date.h"
#include "platform/base/Error.h"

namespace platform::net {

class URLSessionTask;

// A bound on the network work done for one purpose (a user's step): the
// answer bytes all its loads may bring from the network, and the time by
// which they must be done. A body cap holds one answer; this holds the sum,
// so a server that sends many answers each just under the cap cannot keep
// a step loading for half an hour.
//
// Every data task counts against the budget that was current when it was
// made (URLSession), or against the process's root budget, which has no
// bounds. Bytes count as they arrive from the network (a URL protocol's own
// load counts, its answer to the task above it does not, so nothing counts
// twice). Once a bound is passed the budget is spent: every load under it
// fails with the budget's error, at once, and so does every later one.
//
// Any thread. Time is the base Clock's: the bound is checked by a timer
// made when the budget starts.
class WorkBudget : public std::enable_shared_from_this<WorkBudget> {
 public:
  // At most `maxBytes` (0 or less: no bound) within `seconds` (0 or less:
  // no bound) from now; `tooManyBytes` and `tooLong` are the errors the
  // loads then fail with.
  static std::shared_ptr<WorkBudget> start(std::int64_t maxBytes, base::TimeInterval seconds, ErrorPtr tooManyBytes,
                                           ErrorPtr tooLong);

  // The budget tasks made from now on count against (nullptr: the root).
  static void setCurrent(std::shared_ptr<WorkBudget> budget);
  static std::shared_ptr<WorkBudget> current();
  // The current one, or the root.
  static std::shared_ptr<WorkBudget> currentOrRoot();

  // The process is ending: every load of every budget fails with `error`
  // now, and every load started from now on at once.
  static void stopAll(ErrorPtr error);
  // Whether stopAll was called.
  static bool allStopped();

  // Spends the budget now: its loads fail with `error`.
  void stop(ErrorPtr error);
  // The error its loads fail with once it is spent; null before.
  ErrorPtr spent() const;
  std::int64_t bytesTaken() const;
  std::int64_t maxBytes() const { return maxBytes_; }
  base::TimeInterval seconds() const { return seconds_; }

  // For URLSession: a task starting under the budget. Null when it may
  // load; else the error it fails with at once.
  ErrorPtr admit(const std::shared_ptr<URLSessionTask>& task);
  // For URLSession: `bytes` came from the network for one of its tasks.
  // Null while within the bound; else the error, and the other loads are
  // failed soon after (the caller fails its own task).
  ErrorPtr take(std::int64_t bytes);

  ~WorkBudget();

 private:
  WorkBudget(std::int64_t maxBytes, base::TimeInterval seconds, ErrorPtr tooManyBytes, ErrorPtr tooLong);
  static std::shared_ptr<WorkBudget> root();
  // Fails every task still loading (outside the lock).
  void failTasks();

  const std::int64_t maxBytes_;
  const base::TimeInterval seconds_;
  const ErrorPtr tooManyBytes_, tooLong_;

  mutable std::mutex mutex_;
  std::int64_t bytes_ = 0;
  ErrorPtr spent_;
  std::vector<std::weak_ptr<URLSessionTask>> tasks_;
  std::size_t pruneAt_ = 64;
};

}  // namespace platform::net
