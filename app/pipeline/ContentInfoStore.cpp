/*
 * Asks for film metadata ranked by a statistic and turns the answer into content infos. The
 * request is built first, then wrapped in an operation whose finish handler maps the body and
 * reports, and last queued on the network controller.
 */
#include "pipeline/ContentInfoStore.h"

#include "pipeline/ContentInfo.h"
#include "pipeline/NetworkController.h"
#include "pipeline/NetworkRequest.h"
#include "pipeline/RequestOperation.h"

namespace lumidor {

// The switch has no default, so a compiler can warn when a new statistic lacks a case; the return
// after it covers a value outside the enum.
std::string ContentInfoStore::orderType(ProductStatistics statistics) {
  switch (statistics) {
    case ProductStatistics::topRated: return "top-rated";
    case ProductStatistics::mostWatched: return "most-watched";
    case ProductStatistics::mostPurchased: return "";
  }
  return "";
}

void ContentInfoStore::fetchContentInfoFromStatistics(ProductStatistics statistics,
                                                      const std::optional<std::vector<std::string>>& subscriptionIds,
                                                      std::optional<std::int64_t> page,
                                                      std::optional<std::int64_t> pageSize,
                                                      std::function<void(Result<ContentInfos>)> completion) const {
  platform::ErrorPtr error;
  const auto request =
      NetworkRequest(NetworkRequest::Resource::contentInfoFromStatistics(page, pageSize, orderType(statistics), subscriptionIds))
          .urlRequest(&error);
  // A request that cannot be built is reported at once on the caller's thread, before
  // fetchContentInfoFromStatistics returns and with nothing queued.
  if (!request) return completion(Result<ContentInfos>::failure(error));
  auto operation = RequestOperation::initWithRequest(*request);
  // Set before the operation is queued, since it may finish on another thread as soon as it is
  // added. The handler owns the completion and captures nothing of the store.
  operation->setOnFinished([completion = std::move(completion)](Result<Response> result) {
    if (result.isFailure()) return completion(Result<ContentInfos>::failure(result.error()));
    auto list = ContentInfo::mapResponse(result.value().data);
    // Tests for a missing list, not an empty one: zero items still go on to success.
    if (!list) {
      return completion(Result<ContentInfos>::failure(platform::base::Error::make("ContentInfoStore", 0, "Failed to parse data")));
    }
    completion(Result<ContentInfos>::success(std::move(*list)));
  });
  networkController->queue().addOperation(operation);
}

}  // namespace lumidor
