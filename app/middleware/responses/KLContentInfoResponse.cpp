/*
 * Requests film or programme details either by a list of ids or by an order such as top-rated, and
 * keeps the mapped items. The constructor used decides the form: the one taking ids sets
 * orderType_ to ById, which requestUrl() tests. processResponse() reads the answers of both forms
 * the same way.
 */
#include "middleware/responses/KLContentInfoResponse.h"

#include "core/KLConfigurationManager.h"
#include "middleware/rest/KLFilmRequestsSupport.h"
#include "middleware/rest/KLRequestURL.h"
#include "middleware/rest/KLUserRequestsSupport.h"

namespace lumidor {

using platform::base::Any;

KLContentInfoResponse::KLContentInfoResponse(std::uint64_t orderType, platform::base::Array subscriptionIds, Any page,
                                             Any pageSize)
    : orderType_(orderType), page_(std::move(page)), pageSize_(std::move(pageSize)),
      subscriptionIds_(std::move(subscriptionIds)) {}

// page_ stays null, and the page size of 20 does not reach the address, because the by-ids form
// returns before paging is added.
KLContentInfoResponse::KLContentInfoResponse(std::vector<std::string> contentInfoIds,
                                             platform::base::Array forSubscriptionIds)
    : contentInfoIds_(std::move(contentInfoIds)), orderType_(ById), pageSize_(Any(20)),
      subscriptionIds_(std::move(forSubscriptionIds)) {}

// Any other value, ById included, gives empty text.
std::string KLContentInfoResponse::orderWord(std::uint64_t orderType) {
  switch (orderType) {
    case TopRated: return "top-rated";
    case MostWatched: return "most-watched";
    case MostPurchased: return "most-purchased";
    default: return "";
  }
}

std::string KLContentInfoResponse::requestUrl() const {
  std::string url = KLRequestURL::fill(KLConfigurationManager::sharedInstance().CONTENT_INFO_URL(),
                                       {{"{regionId}", KLUserRequestsSupport::region()}});
  // A by-ids request asks for exactly its ids, also when it has none (the
  // middleware then answers an empty list), never for an order's page.
  if (!contentInfoIds_.empty() || orderType_ == ById) {
    url += "?content_info_id_list=" + KLFilmRequestsSupport::joinedIdList(contentInfoIds_) + "&include_details=true";
    // Subscription ids are sent in the by-ids form only; the order form ignores them.
    if (!subscriptionIds_.empty()) {
      url += "&subscription_id_list=" + KLFilmRequestsSupport::joinedIdList(subscriptionIds_);
    }
    return url;
  }
  url += "?order_type=" + orderWord(orderType_);
  // A null page is left out. TopRated with page 2 and no page size gives
  // "?order_type=top-rated&page=2&include_details=true&language=" and the language.
  if (!page_.isNull()) url += "&page=" + KLRequestURL::queryValue(page_);
  // Callers that give no page size get the middleware's own page size.
  if (!pageSize_.isNull()) url += "&page_size=" + KLRequestURL::queryValue(pageSize_);
  url += "&include_details=true&language=" + KLRequestURL::queryValue(Any(KLUserRequestsSupport::currentLanguage()));
  return url;
}

bool KLContentInfoResponse::processResponse(const Any& response, platform::base::ErrorPtr* error) {
  std::vector<KOLContentInfoPtr> items;
  const bool parsed = KLFilmRequestsSupport::parseList(
      *this, response, "Could not create store categories. Invalid Response!", error,
      [&items](const Any& element, platform::base::ErrorPtr* mapError) {
        // Returning false reports an element that did not map, with the reason left in mapError.
        auto info = KOLContentInfo::initWithDictionary(element, mapError);
        if (!info) return false;
        items.push_back(std::move(info));
        return true;
      });
  // Items are gathered aside and moved in only on success, so a failed answer leaves the earlier
  // contentInfoItems_ in place.
  if (parsed) contentInfoItems_ = std::move(items);
  return parsed;
}

}  // namespace lumidor
