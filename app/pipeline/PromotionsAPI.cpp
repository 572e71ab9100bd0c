/*
 * Requests the promotions and delivers either a list or an error to the callback on the main
 * queue. The request's answer is checked and mapped in handlePromotionsResponse, and only the
 * finished result is passed on.
 */
#include "pipeline/PromotionsAPI.h"

#include "core/Console.h"
#include "pipeline/NetworkController.h"
#include "pipeline/NetworkRequest.h"
#include "pipeline/Promotion.h"
#include "pipeline/RequestOperation.h"
#include "platform/dispatch/Dispatch.h"
#include "pipeline/StoreSupport.h"

namespace lumidor {

void PromotionsAPI::all(Callback completion) const {
  platform::ErrorPtr error;
  const auto request = NetworkRequest(NetworkRequest::Resource::promotions()).urlRequest(&error);
  if (!request) {
    // Queued rather than called directly, so the callback does not run inside all() even when no
    // request could be made.
    return platform::dispatch::main()->async([completion = std::move(completion), error] { completion(std::nullopt, error); });
  }
  auto operation = RequestOperation::initWithRequest(*request);
  operation->setOnFinished([completion = std::move(completion)](Result<Response> result) {
    handlePromotionsResponse(result, completion);
  });
  networkController->addOperations({operation});
}

void PromotionsAPI::handlePromotionsResponse(const Result<Response>& result, Callback completion) {
  std::optional<Promotions> list;
  platform::ErrorPtr error;
  if (result.isFailure()) {
    consolePrint("Failed to get Promotions. Error: " + StoreSupport::describe(result.error()));
    error = result.error();
  } else {
    consolePrint("Got promotions back");
    list = Promotion::mapResponse(result.value().data);
    // Tests whether a list exists, not whether it has entries; an empty list that was read counts
    // as success.
    if (!list) error = platform::base::Error::make("Kol", -1, "Failed to parse Promotions response");
  }
  // The callback and the list are moved into the block, because the locals are gone by the time it
  // runs.
  platform::dispatch::main()->async([completion = std::move(completion), list = std::move(list), error] {
    completion(list, error);
  });
}

}  // namespace lumidor
