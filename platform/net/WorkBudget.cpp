/*
 * Caps the bytes and time a group of network loads may use, and fails all of them together once a
 * cap is passed. A task is first registered through admit, then reports its arriving bytes through
 * take; a byte overrun, the timer set in start, or stop marks the budget spent and leads to
 * failTasks, which cancels the registered tasks. A process-wide registry holds the current budget
 * and weak references to the live ones, so that stopAll can reach them and later budgets begin
 * already spent.
 */
#include "platform/net/WorkBudget.h"

#include <algorithm>

#include "platform/dispatch/Dispatch.h"
#include "platform/net/URLError.h"
#include "platform/net/URLSession.h"

namespace platform::net {

namespace {

// What every budget shares: the current one, the live ones (for stopAll)
// and the process's end.
struct Budgets {
  std::mutex mutex;
  std::shared_ptr<WorkBudget> current;
  std::vector<std::weak_ptr<WorkBudget>> live;
  ErrorPtr ended;
};

Budgets& budgets() {
  // Never deleted, so threads still running during process exit can use the mutex and list.
  static Budgets* shared = new Budgets();
  return *shared;
}

}  // namespace

WorkBudget::WorkBudget(std::int64_t maxBytes, base::TimeInterval seconds, ErrorPtr tooManyBytes, ErrorPtr tooLong)
    : maxBytes_(maxBytes), seconds_(seconds), tooManyBytes_(std::move(tooManyBytes)), tooLong_(std::move(tooLong)) {}

WorkBudget::~WorkBudget() = default;

std::shared_ptr<WorkBudget> WorkBudget::start(std::int64_t maxBytes, base::TimeInterval seconds, ErrorPtr tooManyBytes,
                                              ErrorPtr tooLong) {
  std::shared_ptr<WorkBudget> budget(new WorkBudget(maxBytes, seconds, std::move(tooManyBytes), std::move(tooLong)));
  ErrorPtr ended;
  {
    Budgets& all = budgets();
    std::lock_guard lock(all.mutex);
    std::erase_if(all.live, [](const auto& weak) { return weak.expired(); });
    all.live.push_back(budget);
    // Read under the same lock as the insertion: a concurrent stopAll either finds this budget in
    // the list or has already set the error seen here.
    ended = all.ended;
  }
  if (ended) budget->stop(ended);
  if (seconds > 0) {
    std::weak_ptr<WorkBudget> weak = budget;
    // The timer holds only a weak reference, so a long time limit does not keep a finished budget
    // alive.
    dispatch::after(seconds, dispatch::global(), [weak] {
      if (auto spent = weak.lock()) spent->stop(spent->tooLong_);
    });
  }
  return budget;
}

std::shared_ptr<WorkBudget> WorkBudget::root() {
  static auto* made = new std::shared_ptr<WorkBudget>(start(0, 0, nullptr, nullptr));
  return *made;
}

void WorkBudget::setCurrent(std::shared_ptr<WorkBudget> budget) {
  Budgets& all = budgets();
  std::lock_guard lock(all.mutex);
  all.current = std::move(budget);
}

std::shared_ptr<WorkBudget> WorkBudget::current() {
  Budgets& all = budgets();
  std::lock_guard lock(all.mutex);
  return all.current;
}

std::shared_ptr<WorkBudget> WorkBudget::currentOrRoot() {
  if (auto budget = current()) return budget;
  return root();
}

void WorkBudget::stopAll(ErrorPtr error) {
  root();  // made first, so it is among the live ones
  std::vector<std::shared_ptr<WorkBudget>> stopping;
  {
    Budgets& all = budgets();
    std::lock_guard lock(all.mutex);
    // A null error is replaced because a non-null ended is what marks the process as stopped for
    // start and allStopped.
    if (!error) error = base::Error::make(base::kURLErrorDomain, kURLErrorCancelled, urlErrorDescription(kURLErrorCancelled));
    if (!all.ended) all.ended = error;
    for (const auto& weak : all.live) {
      if (auto budget = weak.lock()) stopping.push_back(std::move(budget));
    }
  }
  for (const auto& budget : stopping) budget->stop(error);
}

bool WorkBudget::allStopped() {
  Budgets& all = budgets();
  std::lock_guard lock(all.mutex);
  return all.ended != nullptr;
}

void WorkBudget::stop(ErrorPtr error) {
  {
    std::lock_guard lock(mutex_);
    // The first error wins; later stops change nothing.
    if (spent_) return;
    spent_ = error ? std::move(error) : base::Error::make(base::kURLErrorDomain, kURLErrorCancelled,
                                                   urlErrorDescription(kURLErrorCancelled));
  }
  failTasks();
}

ErrorPtr WorkBudget::spent() const {
  std::lock_guard lock(mutex_);
  return spent_;
}

std::int64_t WorkBudget::bytesTaken() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

ErrorPtr WorkBudget::admit(const std::shared_ptr<URLSessionTask>& task) {
  std::lock_guard lock(mutex_);
  if (spent_) return spent_;
  if (tasks_.size() >= pruneAt_) {
    std::erase_if(tasks_, [](const auto& weak) { return weak.expired(); });
    // Doubling keeps pruning rare: with 50 tasks left the next sweep comes at 100 entries, with 10
    // left at 64.
    pruneAt_ = std::max<std::size_t>(64, tasks_.size() * 2);
  }
  tasks_.push_back(task);
  return nullptr;
}

ErrorPtr WorkBudget::take(std::int64_t bytes) {
  {
    std::lock_guard lock(mutex_);
    if (spent_) return spent_;
    bytes_ += bytes;
    // Reaching the bound exactly is allowed: with a bound of 100, 60 and then 40 bytes pass, and
    // one more spends the budget.
    if (maxBytes_ <= 0 || bytes_ <= maxBytes_) return nullptr;
    spent_ = tooManyBytes_;
  }
  // The caller holds its task's lock: the others are failed from elsewhere.
  std::weak_ptr<WorkBudget> weak = weak_from_this();
  dispatch::global()->async([weak] {
    if (auto budget = weak.lock()) budget->failTasks();
  });
  return tooManyBytes_;
}

void WorkBudget::failTasks() {
  std::vector<std::weak_ptr<URLSessionTask>> loading;
  ErrorPtr error;
  {
    std::lock_guard lock(mutex_);
    // Taking the list under the lock and cancelling after its release keeps mutex_ from being held
    // while a task does its own locking, the reverse of the order in take.
    loading.swap(tasks_);
    error = spent_;
  }
  for (const auto& weak : loading) {
    if (auto task = weak.lock()) task->cancelWithError(error);
  }
}

}  // namespace platform::net
