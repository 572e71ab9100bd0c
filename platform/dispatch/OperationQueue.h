#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch/Dispatch.h"

namespace platform::dispatch {

// An operation, as the platform's operation queues run them: it starts once
// every dependency has finished (whatever their outcome), runs main(), and is
// finished when main returns or, for an asynchronous operation, when it calls
// finish() itself.
class Operation : public std::enable_shared_from_this<Operation> {
 public:
  Operation();
  virtual ~Operation();

  virtual void main() {}
  virtual bool isAsynchronous() const { return false; }
  // An operation whose start only hands its work on, at once and without
  // waiting (an asynchronous one that resumes a load), may start on the
  // thread that adds it to a queue, when that is not the main thread and
  // the queue has a slot free for it: no worker is woken just to start it.
  // Asked once, on the adding thread.
  virtual bool startsWhereAdded() const { return false; }

  void addDependency(const std::shared_ptr<Operation>& op);
  void removeDependency(const std::shared_ptr<Operation>& op);
  std::vector<std::shared_ptr<Operation>> dependencies() const;

  void cancel();
  bool isCancelled() const;
  bool isExecuting() const;
  bool isFinished() const;
  bool isReady() const;  // every dependency finished

  void setCompletionBlock(Block block);
  void setQualityOfService(QoS qos);
  QoS qualityOfService() const;
  void setName(std::string name);
  std::string name() const;

  // Runs the operation on the calling thread (what a queue does on a worker).
  void start();
  // Blocks until finished (real time, negative for ever); false on timeout.
  bool waitUntilFinished(TimeInterval timeout = -1);

  // Called once when the operation finished, before the completion block.
  using FinishObserver = std::function<void(Operation&)>;
  void addFinishObserver(FinishObserver observer);

 protected:
  // An asynchronous operation announces its end here; extra calls do nothing.
  void finish();

 private:
  friend class OperationQueue;  // it follows readiness and the end of its operations
  struct State;
  std::shared_ptr<State> state_;
};
using OperationPtr = std::shared_ptr<Operation>;

class BlockOperation : public Operation {
 public:
  explicit BlockOperation(Block block) : block_(std::move(block)) {}
  static std::shared_ptr<BlockOperation> make(Block block) { return std::make_shared<BlockOperation>(std::move(block)); }
  void main() override {
    if (block_) block_();
  }

 private:
  Block block_;
};

// Whether the calling thread is running an operation's start on behalf of
// the thread that added it (Operation::startsWhereAdded): work that could
// wait (a read of a store, a file) is to go elsewhere.
bool isStartingWhereAdded();

class OperationQueue {
 public:
  static constexpr int kDefaultMaxConcurrentOperationCount = -1;

  OperationQueue();
  ~OperationQueue();
  OperationQueue(const OperationQueue&) = delete;
  OperationQueue& operator=(const OperationQueue&) = delete;

  // The queue whose operations run on the main thread.
  static OperationQueue& mainQueue();

  void addOperation(OperationPtr op);
  void addOperations(const std::vector<OperationPtr>& ops, bool waitUntilFinished);
  void addOperationWithBlock(Block block);
  std::size_t operationCount() const;
  std::vector<OperationPtr> operations() const;
  void cancelAllOperations();
  void waitUntilAllOperationsAreFinished();

  void setMaxConcurrentOperationCount(int count);  // -1: the platform's default
  int maxConcurrentOperationCount() const;
  void setQualityOfService(QoS qos);
  QoS qualityOfService() const;
  void setName(std::string name);
  std::string name() const;
  void setSuspended(bool suspended);
  bool isSuspended() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  explicit OperationQueue(bool isMain);
};

}  // namespace platform::dispatch
