/*
 * Fetches the active user's favourite products and keeps the list elements as they come, without
 * mapping them to records.
 */
#include "middleware/responses/KLUserFavouriteContentResponse.h"

#include "core/KLConfigurationManager.h"
#include "middleware/rest/KLFilmRequestsSupport.h"
#include "middleware/rest/KLRequestURL.h"
#include "middleware/rest/KLUserRequestsSupport.h"

namespace lumidor {

using platform::base::Any;

std::string KLUserFavouriteContentResponse::requestUrl() const {
  return KLRequestURL::fill(KLConfigurationManager::sharedInstance().USER_FAVOURITE_PRODUCTS_URL(),
                            {{"{regionId}", KLUserRequestsSupport::region()},
                             {"{userId}", KLUserRequestsSupport::activeUserId()}});
}

bool KLUserFavouriteContentResponse::processResponse(const Any& response, platform::base::ErrorPtr* error) {
  platform::base::Array ids;
  const bool parsed = KLFilmRequestsSupport::parseList(
      *this, response, "Could not process user favourite products. Invalid Response!", error,
      [&ids](const Any& element, platform::base::ErrorPtr*) {
        ids.push_back(element);
        return true;
      });
  // An empty list still returns true but keeps the ids already stored: with two ids held, an empty
  // answer leaves both.
  if (parsed && !ids.empty()) purchaseGroupIds_ = std::move(ids);
  return parsed;
}

}  // namespace lumidor
