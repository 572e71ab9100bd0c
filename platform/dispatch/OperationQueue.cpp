/*
 * Runs units of work in the order added, as far as their dependencies, cancellation and a limit on
 * how many run at once allow. An operation keeps its own state and carries two hooks set by the
 * queue that accepts it: one asks that queue to look again when the operation may have become
 * ready, the other reports its end. Every such event leads to the queue's schedule(), which hands
 * startable operations to the main or a global dispatch queue, or starts one on the adding thread.
 * Ending an operation frees its slot and wakes its dependents, possibly in other queues, so work
 * flows on without a polling thread.
 */
#include "platform/dispatch/OperationQueue.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>

#include "platform/dispatch/DispatchInternal.h"
#include "platform/dispatch/RunLoop.h"

namespace platform::dispatch {

// ---- Operation

struct Operation::State {
  // Guards the fields below. Hooks, observers and the completion block are copied or moved out and
  // called after it is released, since they may call back into the operation.
  mutable std::mutex mutex;
  std::condition_variable cv;
  bool started = false;
  bool executing = false;
  bool finished = false;
  bool cancelled = false;
  // Set once and not cleared, so an operation that a queue accepted can't be added again, even
  // after it finished.
  bool enqueued = false;
  std::vector<OperationPtr> dependencies;
  // Operations waiting for this one; weak, so a chain owns only downwards.
  std::vector<std::weak_ptr<State>> dependents;
  Block completion;
  std::vector<FinishObserver> observers;
  QoS qos = QoS::Default;
  std::string name;
  // Set by the queue holding the operation: told when the operation may have
  // become ready, and when it finished (after its completion block).
  std::function<void()> readinessChanged;
  std::function<void(Operation&)> queueFinished;

  // The hook runs schedule(), which asks this operation whether it is cancelled or ready and so
  // takes this mutex again; calling it under the lock would deadlock.
  void tellReadinessChanged() {
    std::function<void()> hook;
    {
      std::lock_guard lock(mutex);
      hook = readinessChanged;
    }
    if (hook) hook();
  }
};

Operation::Operation() : state_(std::make_shared<State>()) {}
Operation::~Operation() = default;

// Links both ways: this operation holds op strongly, op knows this one weakly. The two locks are
// taken one after the other, so two operations linked from different threads can't block each
// other. Null, the operation itself and a duplicate are ignored.
void Operation::addDependency(const std::shared_ptr<Operation>& op) {
  if (!op || op.get() == this) return;
  {
    std::lock_guard lock(state_->mutex);
    auto& deps = state_->dependencies;
    if (std::find(deps.begin(), deps.end(), op) != deps.end()) return;
    deps.push_back(op);
  }
  std::lock_guard lock(op->state_->mutex);
  // A finished op has already told its dependents and would not tell a late one; isReady() sees it
  // as finished anyway.
  if (!op->state_->finished) op->state_->dependents.push_back(state_);
}

void Operation::removeDependency(const std::shared_ptr<Operation>& op) {
  {
    std::lock_guard lock(state_->mutex);
    auto& deps = state_->dependencies;
    deps.erase(std::remove(deps.begin(), deps.end(), op), deps.end());
  }
  // The removed operation may have been the last one waited for. Its weak link back stays, which
  // costs no more than one extra look at the queue when it finishes.
  state_->tellReadinessChanged();
}

std::vector<std::shared_ptr<Operation>> Operation::dependencies() const {
  std::lock_guard lock(state_->mutex);
  return state_->dependencies;
}

// Only sets a flag and wakes the queue. Work already inside main() goes on until it checks
// isCancelled() itself; work not yet started skips main() but still finishes, so waiters and
// dependents go on.
void Operation::cancel() {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->finished || state_->cancelled) return;
    state_->cancelled = true;
  }
  // A cancelled operation no longer waits for its dependencies.
  state_->tellReadinessChanged();
}

bool Operation::isCancelled() const {
  std::lock_guard lock(state_->mutex);
  return state_->cancelled;
}

bool Operation::isExecuting() const {
  std::lock_guard lock(state_->mutex);
  return state_->executing;
}

bool Operation::isFinished() const {
  std::lock_guard lock(state_->mutex);
  return state_->finished;
}

bool Operation::isReady() const {
  std::vector<OperationPtr> deps;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->cancelled) return true;
    // Copied so that no dependency's lock is taken while this one is held. With no dependencies
    // the answer is true; a cancelled dependency counts only once it has finished.
    deps = state_->dependencies;
  }
  return std::all_of(deps.begin(), deps.end(), [](const OperationPtr& d) { return d->isFinished(); });
}

// Has to be set before the operation finishes: finish() takes the block out once, and a later one
// isn't run.
void Operation::setCompletionBlock(Block block) {
  std::lock_guard lock(state_->mutex);
  state_->completion = std::move(block);
}

void Operation::setQualityOfService(QoS qos) {
  std::lock_guard lock(state_->mutex);
  state_->qos = qos;
}

QoS Operation::qualityOfService() const {
  std::lock_guard lock(state_->mutex);
  return state_->qos;
}

void Operation::setName(std::string name) {
  std::lock_guard lock(state_->mutex);
  state_->name = std::move(name);
}

std::string Operation::name() const {
  std::lock_guard lock(state_->mutex);
  return state_->name;
}

void Operation::start() {
  bool cancelled;
  {
    std::lock_guard lock(state_->mutex);
    // Makes a second start() harmless, whether it comes from a queue or a direct caller.
    if (state_->started || state_->finished) return;
    state_->started = true;
    cancelled = state_->cancelled;
    state_->executing = !cancelled;
  }
  if (cancelled) {
    finish();
    return;
  }
  main();
  // An asynchronous operation is still executing when main() returns; it keeps its slot and its
  // waiters until finish() is called for it.
  if (!isAsynchronous()) finish();
}

// A negative timeout waits for ever. It can return before observers and the completion block have
// run, because finish() wakes waiters first.
bool Operation::waitUntilFinished(TimeInterval timeout) {
  std::unique_lock lock(state_->mutex);
  return detail::waitUntil(state_->cv, lock, detail::deadlineAfter(timeout), [this] { return state_->finished; });
}

void Operation::addFinishObserver(FinishObserver observer) {
  if (!observer) return;
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->finished) {
      state_->observers.push_back(std::move(observer));
      return;
    }
  }
  // Already finished, so the observer runs at once on the calling thread; otherwise it runs on the
  // thread that calls finish().
  observer(*this);
}

// Takes effect once. Everything to be called is moved out under the lock, then run in a fixed
// order: observers, completion block, the queue, the dependents. The queue therefore counts the
// operation until its completion block has returned, while isFinished() is true from the start.
void Operation::finish() {
  // Whoever holds the last reference (often the queue, told below) may let
  // go of this operation before we are done here.
  auto self = weak_from_this().lock();
  auto state = state_;
  std::vector<FinishObserver> observers;
  Block completion;
  std::function<void(Operation&)> queueFinished;
  std::vector<std::weak_ptr<State>> dependents;
  {
    std::lock_guard lock(state->mutex);
    if (state->finished) return;
    state->finished = true;
    state->executing = false;
    observers.swap(state->observers);
    // Dropped once run, as the platform does, so a block that captured the
    // operation makes no lasting cycle.
    completion = std::move(state->completion);
    state->completion = nullptr;
    queueFinished = std::move(state->queueFinished);
    state->queueFinished = nullptr;
    state->readinessChanged = nullptr;
    dependents.swap(state->dependents);
    state->cv.notify_all();
  }
  for (auto& observer : observers) observer(*this);
  observers.clear();
  if (completion) completion();
  completion = nullptr;
  if (queueFinished) queueFinished(*this);
  for (auto& weak : dependents) {
    if (auto dependent = weak.lock()) dependent->tellReadinessChanged();
  }
}

// ---- OperationQueue

namespace {
// The width of a queue left at the default count.
constexpr int kDefaultOperationWidth = detail::WorkerPool::kMaxThreads;

// Per thread, so an operation started by its adder doesn't change the answer seen on other
// threads.
thread_local bool t_startingWhereAdded = false;

class StartingWhereAdded {
 public:
  // Keeps the previous value because starts can nest: an operation started in place may add
  // another that also starts in place, and the inner end must not clear the outer mark.
  StartingWhereAdded() : outer_(t_startingWhereAdded) { t_startingWhereAdded = true; }
  ~StartingWhereAdded() { t_startingWhereAdded = outer_; }
  StartingWhereAdded(const StartingWhereAdded&) = delete;
  StartingWhereAdded& operator=(const StartingWhereAdded&) = delete;

 private:
  bool outer_;
};
}  // namespace

bool isStartingWhereAdded() { return t_startingWhereAdded; }

struct OperationQueue::State : std::enable_shared_from_this<OperationQueue::State> {
  explicit State(bool main) : isMain(main), maxCount(main ? 1 : kDefaultMaxConcurrentOperationCount) {}

  const bool isMain;
  // May be held while an operation's mutex is taken, as schedule() does, but not the other way
  // round; reversing the order could deadlock.
  mutable std::mutex mutex;
  std::condition_variable cv;
  std::vector<OperationPtr> operations;  // unfinished, in the order added
  std::map<const Operation*, bool> dispatched;  // handed to a queue; whether it took a slot
  int running = 0;
  int maxCount;
  QoS qos = QoS::Default;
  std::string name;
  bool suspended = false;

  void add(const OperationPtr& op) {
    // The hooks hold the queue weakly; a strong reference would form a cycle, since the queue owns
    // its operations.
    std::weak_ptr<State> weak = weak_from_this();
    {
      std::lock_guard lock(op->state_->mutex);
      if (op->state_->enqueued || op->state_->finished) return;  // one queue, once
      op->state_->enqueued = true;
      op->state_->readinessChanged = [weak] {
        if (auto queue = weak.lock()) queue->schedule();
      };
      op->state_->queueFinished = [weak](Operation& finished) {
        if (auto queue = weak.lock()) queue->operationFinished(finished);
      };
    }
    {
      std::lock_guard lock(mutex);
      operations.push_back(op);
    }
    // Asked before it is scheduled, outside every lock: the answer is the
    // operation's own, and a start elsewhere may already be under way after.
    const bool here = !isMain && !isMainThread() && op->startsWhereAdded();
    schedule(here ? op.get() : nullptr);
  }

  // Starts what may start: in the order added, ready operations while slots
  // are free; cancelled ones at once and without a slot, since they only
  // finish. `startHere`, if it may start now, starts on the calling thread,
  // after the others are handed to their queues.
  void schedule(const Operation* startHere = nullptr) {
    std::vector<OperationPtr> toStart;
    OperationPtr here;
    QoS queueQos;
    {
      std::lock_guard lock(mutex);
      if (suspended) return;
      queueQos = qos;
      // A negative count means the default width of 64. With a limit of 2, one operation running
      // and B cancelled, C ready, D ready in line, B goes without a slot, C takes the second and D
      // waits until one is given back. An operation that isn't ready is passed over, not waited
      // for.
      int limit = maxCount < 0 ? kDefaultOperationWidth : maxCount;
      for (auto& op : operations) {
        // Operations stay listed until they finish, so this keeps repeated or concurrent calls
        // from starting one twice.
        if (dispatched.count(op.get())) continue;
        if (op->isCancelled()) {
          dispatched.emplace(op.get(), false);
          toStart.push_back(op);
        } else if (running < limit && op->isReady()) {
          dispatched.emplace(op.get(), true);
          ++running;
          (op.get() == startHere ? here : toStart.emplace_back()) = op;
        }
      }
    }
    for (auto& op : toStart) {
      // The more urgent of the two wins: a Utility queue runs a UserInitiated operation as
      // UserInitiated.
      QueuePtr target = isMain ? main() : global(std::max(queueQos, op->qualityOfService()));
      // The queue's state stays while its operations run, even if the
      // OperationQueue itself is gone.
      target->async([op, self = shared_from_this()] { op->start(); });
    }
    // Started last and with the lock released: start() may run the whole operation and come back
    // through operationFinished(), which takes the same mutex.
    if (here) {
      auto self = shared_from_this();
      StartingWhereAdded scope;
      here->start();
    }
  }

  void operationFinished(Operation& op) {
    OperationPtr released;  // let go outside the lock
    {
      std::lock_guard lock(mutex);
      auto it = std::find_if(operations.begin(), operations.end(),
                             [&](const OperationPtr& o) { return o.get() == &op; });
      if (it != operations.end()) {
        released = std::move(*it);
        operations.erase(it);
      }
      auto d = dispatched.find(&op);
      if (d != dispatched.end()) {
        // Only an operation that took a slot gives one back. One cancelled before it was handed
        // out took none, and one started by hand may have no entry at all.
        if (d->second) --running;
        dispatched.erase(d);
      }
      cv.notify_all();
    }
    // The freed slot may let the next operation in line start.
    schedule();
  }

  bool empty() const {
    std::lock_guard lock(mutex);
    return operations.empty();
  }
};

OperationQueue::OperationQueue() : OperationQueue(false) {}
OperationQueue::OperationQueue(bool isMain) : state_(std::make_shared<State>(isMain)) {}
// Cancels nothing. Blocks already handed out hold the state, and a synchronous operation that ends
// there still schedules the next ones.
OperationQueue::~OperationQueue() = default;

OperationQueue& OperationQueue::mainQueue() {
  // Never deleted, so code running during static destruction can still reach it.
  static OperationQueue* queue = new OperationQueue(true);
  return *queue;
}

void OperationQueue::addOperation(OperationPtr op) {
  if (op) state_->add(op);
}

void OperationQueue::addOperations(const std::vector<OperationPtr>& ops, bool waitUntilFinished) {
  for (auto& op : ops) addOperation(op);
  if (!waitUntilFinished) return;
  // Waits in turn, so the whole wait lasts as long as the slowest. An operation the queue refused,
  // being in another one, is waited for too.
  for (auto& op : ops) {
    if (!op) continue;
    if (state_->isMain && isMainThread()) {
      // Waiting blocked would keep the operations from ever running.
      runMainUntil([&] { return op->isFinished(); }, -1);
    } else {
      op->waitUntilFinished();
    }
  }
}

void OperationQueue::addOperationWithBlock(Block block) { addOperation(BlockOperation::make(std::move(block))); }

std::size_t OperationQueue::operationCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->operations.size();
}

std::vector<OperationPtr> OperationQueue::operations() const {
  std::lock_guard lock(state_->mutex);
  return state_->operations;
}

void OperationQueue::cancelAllOperations() {
  // Loops over a copy: cancel() calls back into schedule(), which needs the queue's mutex.
  for (auto& op : operations()) op->cancel();
}

// Returns once the list is empty, thus after the completion blocks too. A synchronous operation
// must not call it on its own queue, as it stays listed until it returns.
void OperationQueue::waitUntilAllOperationsAreFinished() {
  if (state_->isMain && isMainThread()) {
    runMainUntil([this] { return state_->empty(); }, -1);
    return;
  }
  std::unique_lock lock(state_->mutex);
  state_->cv.wait(lock, [this] { return state_->operations.empty(); });
}

void OperationQueue::setMaxConcurrentOperationCount(int count) {
  {
    std::lock_guard lock(state_->mutex);
    state_->maxCount = count;
  }
  // A higher limit can start work now. A lower one stops nothing: with three running and a new
  // limit of 1, no ready operation starts until all three have ended.
  state_->schedule();
}

int OperationQueue::maxConcurrentOperationCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->maxCount;
}

void OperationQueue::setQualityOfService(QoS qos) {
  std::lock_guard lock(state_->mutex);
  // Read when an operation is handed out, so those already handed over keep their old urgency.
  state_->qos = qos;
}

QoS OperationQueue::qualityOfService() const {
  std::lock_guard lock(state_->mutex);
  return state_->qos;
}

void OperationQueue::setName(std::string name) {
  std::lock_guard lock(state_->mutex);
  state_->name = std::move(name);
}

std::string OperationQueue::name() const {
  std::lock_guard lock(state_->mutex);
  return state_->name;
}

void OperationQueue::setSuspended(bool suspended) {
  {
    std::lock_guard lock(state_->mutex);
    state_->suspended = suspended;
  }
  // Suspending only holds back what isn't handed out yet, cancelled operations included; resuming
  // must look again, because calls made meanwhile returned without starting anything.
  if (!suspended) state_->schedule();
}

bool OperationQueue::isSuspended() const {
  std::lock_guard lock(state_->mutex);
  return state_->suspended;
}

}  // namespace platform::dispatch
