/*
 * Builds the upload's address from the ids given at construction and packs the events into a
 * single JSON form field.
 */
#include "middleware/responses/KLStatisticsResponse.h"

#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "middleware/records/KLStatisticsEvent.h"
#include "middleware/rest/KLRequestURL.h"
#include "platform/foundation/JSON.h"

namespace lumidor {

std::string KLStatisticsResponse::requestUrl() const {
  std::string url = KLConfigurationManager::sharedInstance().STATISTICS_URL();
  url = KLRequestURL::replacingPlaceholder(url, "{regionId}", regionId_);
  return KLRequestURL::replacingPlaceholder(url, "{userId}", userId_);
}

std::optional<KLOAuthParameters> KLStatisticsResponse::requestParameters() const {
  platform::base::Array events;
  for (const auto& event : statisticsEvents_) {
    // Null events are skipped; if none remain, an empty array is still written.
    if (event) events.emplace_back(event->toDictionary());
  }
  platform::base::ErrorPtr error;
  std::string text = platform::foundation::JSONSerialization::write(Any(std::move(events)), true, &error);
  // Success is judged by error and not by the text, so a failed write gives no parameters at all.
  if (error) {
    KLLog(3, "Failed to serialze jsonStat. Error: %@", error->localizedDescription());
    return std::nullopt;
  }
  return KLOAuthParameters{{"data", std::move(text)}};
}

}  // namespace lumidor
