#pragma once
#include <memory>
#include <vector>

#include "platform/dispatch/OperationQueue.h"

namespace lumidor {

// What stores need of the controller: its queue and adding operations.
class NetworkControllerProtocol {
 public:
  virtual ~NetworkControllerProtocol() = default;
  virtual platform::dispatch::OperationQueue& queue() = 0;
  virtual void addOperations(const std::vector<platform::dispatch::OperationPtr>& operations) = 0;
};

// Owns the one operation queue every request operation of the pipeline runs
// on: user-initiated quality, the platform's default width. The SDK facade
// makes the one controller and keeps it for the life of the process.
class NetworkController : public NetworkControllerProtocol {
 public:
  NetworkController();
  platform::dispatch::OperationQueue& queue() override { return *queue_; }
  // Prints the queue's size and adds the operations without waiting.
  void addOperations(const std::vector<platform::dispatch::OperationPtr>& operations) override;

 private:
  std::unique_ptr<platform::dispatch::OperationQueue> queue_;
};

}  // namespace lumidor
