/*
 * Requests the products recommended to the active user and stores the ones that map. The URL takes
 * region and user from the current session state each time it is built, and processResponse()
 * replaces the stored products only after the answer has passed the check and shown a "list".
 */
#include "middleware/responses/KLSystemProductRecommendationsResponse.h"

#include "core/KLConfigurationManager.h"
#include "core/KLError.h"
#include "middleware/records/KLProduct.h"
#include "middleware/rest/KLRequestURL.h"
#include "middleware/rest/KLUserRequestsSupport.h"

namespace lumidor {

using platform::base::Any;

std::string KLSystemProductRecommendationsResponse::requestUrl() const {
  const std::string url = KLRequestURL::fill(
      KLConfigurationManager::sharedInstance().SYSTEM_PRODUCT_RECOMMENDATIONS_URL(),
      {{"{regionId}", KLUserRequestsSupport::region()}, {"{userId}", KLUserRequestsSupport::activeUserId()}});
  return url + "?language=" + KLRequestURL::queryValue(Any(KLUserRequestsSupport::currentLanguage()));
}

bool KLSystemProductRecommendationsResponse::processResponse(const Any& response, ErrorPtr* error) {
  didReceiveResponse(response);
  if (!lastResponsePassed()) {
    platform::base::setError(
        error, KLError::errorWithDescription("Could not create store categories. Invalid Response!", 10002));
    return false;
  }
  const platform::base::Array* list = response["list"].getArray();
  // False without an error set here, unlike the invalid answer above, so callers must test the
  // return value.
  if (!list) return false;
  Products products;
  for (const Any& element : *list) {
    ErrorPtr elementError;
    if (auto product = KLProduct::initWithDictionary(element, &elementError)) {
      products.push_back(std::move(product));
    } else {
      // The element is skipped and the loop goes on; true may therefore come with an error.
      platform::base::setError(error, elementError);
    }
  }
  products_ = std::move(products);
  return true;
}

}  // namespace lumidor
