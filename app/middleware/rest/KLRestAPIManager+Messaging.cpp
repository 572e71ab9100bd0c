// The operation of KLRestAPIManager for the push-messaging client.
#include "middleware/push/KLBSMessage.h"
#include "middleware/responses/KLMessagingClientModesResponse.h"
#include "middleware/rest/KLNetworking.h"
#include "middleware/rest/KLRestAPIManager.h"

namespace lumidor {

using platform::base::Any;

// Nullopt means no answer or one that did not parse to an array; an empty vector means an array
// without usable modes.
std::optional<std::vector<std::shared_ptr<KLMessagingClientMode>>> KLRestAPIManager::requestMessagingClientModes() {
  KLMessagingClientModesResponse request;
  const Any answer = KLNetworking::performRequestWithResponse(request);
  if (answer.isNull()) return std::nullopt;
  const Any parsed = request.processResponse(answer);
  const platform::base::Array* entries = parsed.getArray();
  if (!entries) return std::nullopt;
  std::vector<std::shared_ptr<KLMessagingClientMode>> modes;
  modes.reserve(entries->size());
  for (const Any& entry : *entries) {
    // Entries of another type are skipped, so three entries of which one is not a mode give two
    // modes.
    if (auto mode = entry.getObject<KLMessagingClientMode>()) modes.push_back(std::move(mode));
  }
  return modes;
}

}  // namespace lumidor
