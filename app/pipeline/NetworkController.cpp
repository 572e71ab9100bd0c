/*
 * Sets up the queue at user-initiated quality and passes batches of operations on to it.
 */
#include "pipeline/NetworkController.h"

#include "core/Console.h"

namespace lumidor {

NetworkController::NetworkController() : queue_(std::make_unique<platform::dispatch::OperationQueue>()) {
  queue_->setQualityOfService(platform::dispatch::QoS::UserInitiated);
}

void NetworkController::addOperations(const std::vector<platform::dispatch::OperationPtr>& operations) {
  // The count is read before the add, so it leaves out the new batch.
  consolePrint("Current operations size: " + std::to_string(queue_->operationCount()) + ", adding one more.");
  queue_->addOperations(operations, false);
}

}  // namespace lumidor
